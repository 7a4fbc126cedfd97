// The desktop's update messages: one message box at a time, shown without
// blocking, so that a scheduled check never stops the user's work: the box
// is modal to nothing, and the document windows take clicks beside it.

#include "UpdatePresenter.h"

#include "core/Strings.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace lyre {

namespace {

class MessageBoxPresenter final : public UpdatePresenter {
public:
    explicit MessageBoxPresenter(QString applicationName) : applicationName_(std::move(applicationName)) {}

    // With the updater, at the end of the run, while the widgets still stand.
    ~MessageBoxPresenter() override { delete box_.data(); }

    void offerUpdate(const AppcastItem& newest, const QString& currentVersion,
                     std::function<void()> openDownloadPage) override
    {
        QMessageBox* box = show(QMessageBox::Information,
                                localized("A new version of %1 is available!").arg(applicationName_),
                                localized("%1 %2 is now available—you have %3. Would you like to visit its download page?")
                                    .arg(applicationName_, newest.version, currentVersion));
        QPushButton* visit = box->addButton(localized("Visit Download Page"), QMessageBox::AcceptRole);
        box->addButton(localized("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(visit);
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [visit, open = std::move(openDownloadPage)](QAbstractButton* clicked) {
                             if (clicked == visit)
                                 open();
                         });
        box->show();
    }

    void showUpToDate(const QString& currentVersion) override
    {
        QMessageBox* box = show(QMessageBox::Information, localized("You're up to date!"),
                                localized("%1 %2 is currently the newest version available.")
                                    .arg(applicationName_, currentVersion));
        box->addButton(QMessageBox::Ok);
        box->show();
    }

    void showFailure(const QString& message) override
    {
        QMessageBox* box = show(QMessageBox::Warning,
                                localized("%1 couldn't check for updates.").arg(applicationName_), message);
        box->addButton(QMessageBox::Ok);
        box->show();
    }

private:
    // A fresh box in place of the one before; it deletes itself when closed.
    QMessageBox* show(QMessageBox::Icon icon, const QString& text, const QString& informativeText)
    {
        if (box_)
            box_->close();
        auto* box = new QMessageBox(icon, localized("Software Update"), text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // A message box is application-modal unless told otherwise.
        box->setWindowModality(Qt::NonModal);
        box->setObjectName(QStringLiteral("softwareUpdateMessage"));
        box->setInformativeText(informativeText);
        box_ = box;
        return box;
    }

    QString applicationName_;
    QPointer<QMessageBox> box_;
};

} // namespace

std::shared_ptr<UpdatePresenter> UpdatePresenter::messageBoxes(const QString& applicationName)
{
    return std::make_shared<MessageBoxPresenter>(applicationName);
}

} // namespace lyre
