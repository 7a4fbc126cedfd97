/*
 * Runs the feedback window from Send to outcome. Send locks the fields, and sendFeedbackReport
 * posts the report's JSON. When the result comes back, the presenter either thanks the user and
 * the dialog closes, or offers to save the report as a file. `sending_` holds from Send until the
 * result has been handled, and `reply_` follows the transfer so that the destructor can cut it
 * off.
 */
#include "FeedbackDialog.h"

#include "FeedbackPresenter.h"
#include "FeedbackSender.h"
#include "core/Strings.h"
#include "ui_FeedbackDialog.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

namespace lyre {

namespace {

// Builds the line that shows what else the report carries. QVariantMap iterates in key order, so
// {"version": "1.0", "application": "Lyre"} becomes "Sent with your message: application: Lyre,
// version: 1.0".
QString describeParameters(const QVariantMap& parameters)
{
    QStringList parts;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value().toString();
    if (parts.isEmpty())
        return localized("Only your message and address are sent.");
    return localized("Sent with your message: %1").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

FeedbackDialog::FeedbackDialog(const QString& applicationName, QVariantMap parameters, Destination destination,
                               std::shared_ptr<FeedbackPresenter> presenter)
    : ui_(std::make_unique<Ui::FeedbackDialog>())
    , applicationName_(applicationName)
    , parameters_(std::move(parameters))
    , destination_(std::move(destination))
    , presenter_(std::move(presenter))
    , network_(new QNetworkAccessManager(this))
{
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("feedbackDialog"));
    setWindowTitle(localized("Send Feedback"));
    ui_->introLabel->setText(
        localized("Tell the makers of %1 what you think of it, what went wrong or what you would like it to do.")
            .arg(applicationName_));
    // The parameters are fixed when the dialog is built, so this line never changes afterwards.
    ui_->detailsLabel->setText(describeParameters(parameters_));
    sendButton_ = ui_->buttonBox->addButton(localized("Send"), QDialogButtonBox::AcceptRole);
    sendButton_->setDefault(true);

    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &FeedbackDialog::send);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &FeedbackDialog::reject);
    connect(ui_->messageEdit, &QPlainTextEdit::textChanged, this, &FeedbackDialog::updateControls);
    connect(ui_->emailEdit, &QLineEdit::textChanged, this, &FeedbackDialog::updateControls);
    // Sets the starting state: with an empty message, Send is disabled.
    updateControls();
}

FeedbackDialog::~FeedbackDialog()
{
    // A report still on its way is dropped with the access manager, and tells nobody.
    if (reply_)
        reply_->disconnect(this);
}

QPlainTextEdit* FeedbackDialog::messageEdit() const
{
    return ui_->messageEdit;
}

QLineEdit* FeedbackDialog::emailEdit() const
{
    return ui_->emailEdit;
}

FeedbackReport FeedbackDialog::report() const
{
    return {ui_->messageEdit->toPlainText().trimmed(), ui_->emailEdit->text().trimmed(), parameters_};
}

void FeedbackDialog::updateControls()
{
    // Validates the trimmed text, so a message of only spaces leaves Send disabled.
    const FeedbackReport report = this->report();
    ui_->messageEdit->setReadOnly(sending_);
    ui_->emailEdit->setReadOnly(sending_);
    sendButton_->setEnabled(!sending_ && !report.message.isEmpty() && isPlausibleEmailAddress(report.email));
    ui_->statusLabel->setText(sending_ ? localized("Sending…") : QString());
}

void FeedbackDialog::send()
{
    // The accepted signal is guarded here as well, so it can't start a send with an empty message
    // or an implausible address, or while one is already under way.
    if (!sendButton_->isEnabled())
        return;
    sending_ = true;
    updateControls();
    reply_ = sendFeedbackReport(*network_, destination_.url, report().toJson(), destination_.timeoutMs, this,
                                [this](FeedbackSendResult result) { sendFinished(result); });
}

void FeedbackDialog::sendFinished(const FeedbackSendResult& result)
{
    // Cleared first, because the reply deletes itself once it has finished and the destructor must
    // not touch it.
    reply_.clear();
    if (result.succeeded()) {
        presenter_->reportSent(this);
        sending_ = false;
        // Accepting closes the dialog, which then deletes itself (WA_DeleteOnClose), so nothing
        // may follow this.
        accept();
        return;
    }
    // Stays in the sending state while the modal offer is shown, so the user's words can't change
    // underneath it.
    const bool save = presenter_->offerToSave(this, feedbackFailureReason(result));
    sending_ = false;
    updateControls();
    if (save)
        saveAsFile();
}

void FeedbackDialog::saveAsFile()
{
    const QString path = presenter_->savePath(this, suggestedSavePath());
    // An empty path means the user cancelled; the dialog stays open with its text.
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(report().toJson()) < 0 || !file.commit()) {
        presenter_->saveFailed(this, file.errorString());
        return;
    }
    accept();
}

QString FeedbackDialog::suggestedSavePath() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents folder; for Lyre this suggests
    // ".../Lyre Feedback.json".
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(localized("%1 Feedback.json").arg(applicationName_));
}

QString feedbackFailureReason(const FeedbackSendResult& result)
{
    if (result.unsafeAddress)
        return localized("The feedback address is not a secure (https) address, so nothing was sent.");
    using Kind = http::Failure::Kind;
    // Only meaningful for a failed result: unless the address was refused, failure is dereferenced
    // without a check.
    const int status = result.failure->status;
    switch (result.failure->kind) {
    case Kind::Timeout:
        return localized("The feedback server did not answer in time.");
    case Kind::ServerError:
        // A 3xx status reported as a server error falls through to the redirect text, so 302 reads
        // as a redirect while 500 reads "HTTP 500".
        if (status < 300 || status >= 400)
            return localized("The feedback server answered with an error (HTTP %1).").arg(status);
        [[fallthrough]];
    case Kind::TooManyRedirects:
    case Kind::InsecureRedirect:
        // Redirects are never followed (FeedbackSender.h).
        return localized("The feedback server asked for the report to be sent elsewhere (HTTP %1), which Lyre "
                         "does not do.")
            .arg(status);
    case Kind::Network:
        break;
    }
    return localized("The feedback server couldn't be reached (%1).").arg(result.failure->detail);
}

} // namespace lyre
