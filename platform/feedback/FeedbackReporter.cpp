/*
 * Holds one feedback dialog at a time. reportFeedback builds it on demand from the environment and
 * the delegate's parameters, or brings forward the one already open. The shared reporter reads its
 * address and name from the main bundle.
 */
#include "FeedbackReporter.h"

#include "FeedbackDialog.h"
#include "FeedbackPresenter.h"
#include "core/Bundle.h"
#include "core/SharedObjects.h"
#include "network/HttpTransfer.h"

#include <QApplication>

namespace lyre {

FeedbackReporter& FeedbackReporter::shared()
{
    // A QPointer, so that if the reporter is ever deleted the next call builds a new one.
    static QPointer<FeedbackReporter> reporter;
    if (!reporter) {
        const Bundle& bundle = Bundle::main();
        Environment environment;
        environment.feedbackUrl = QUrl(bundle.objectForInfoDictionaryKey(QStringLiteral("FeedbackURL")).toString());
        environment.applicationName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
        reporter = new FeedbackReporter(std::move(environment));
        SharedObjects::keep(reporter);
    }
    return *reporter;
}

FeedbackReporter::FeedbackReporter(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
    // Fills in defaults: the name "Lyre", the desktop presenter and the http default timeout.
    if (env_.applicationName.isEmpty())
        env_.applicationName = QStringLiteral("Lyre");
    if (!env_.presenter)
        env_.presenter = FeedbackPresenter::desktop();
    if (env_.timeoutMs <= 0)
        env_.timeoutMs = http::defaultTimeoutMs;
}

FeedbackReporter::~FeedbackReporter()
{
    // Deleting a null pointer does nothing, so this holds whether or not a dialog is open.
    delete dialog_.data();
}

FeedbackDialog* FeedbackReporter::dialog() const
{
    return dialog_;
}

bool FeedbackReporter::reportFeedback()
{
    // A dialog needs a widget application; under a plain QCoreApplication nothing is shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // The dialog deletes itself when closed and the QPointer then reads null, so each new dialog
    // asks the delegate for fresh parameters.
    if (!dialog_) {
        const QVariantMap parameters = delegate_ ? delegate_->customParametersForFeedback() : QVariantMap();
        dialog_ = new FeedbackDialog(env_.applicationName, parameters, {env_.feedbackUrl, env_.timeoutMs},
                                     env_.presenter);
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return true;
}

} // namespace lyre
