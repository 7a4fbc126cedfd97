// The desktop's feedback messages: message boxes and the save dialog, each
// modal to the feedback dialog, which keeps the user's words meanwhile.

#include "FeedbackPresenter.h"

#include "core/Strings.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace lyre {

namespace {

class DesktopPresenter final : public FeedbackPresenter {
public:
    void reportSent(QWidget* dialog) override
    {
        QMessageBox::information(dialog, localized("Send Feedback"), localized("Thank you for your feedback!"));
    }

    bool offerToSave(QWidget* dialog, const QString& reason) override
    {
        QMessageBox box(QMessageBox::Warning, localized("Send Feedback"), localized("Your feedback couldn't be sent."),
                        QMessageBox::NoButton, dialog);
        box.setInformativeText(reason + QLatin1Char(' ')
                               + localized("You can save it as a file and send it another way, or try again later."));
        QPushButton* save = box.addButton(localized("Save as File…"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(save);
        box.exec();
        return box.clickedButton() == save;
    }

    QString savePath(QWidget* dialog, const QString& suggestedPath) override
    {
        return QFileDialog::getSaveFileName(dialog, localized("Save Feedback"), suggestedPath,
                                            localized("JSON files (*.json)"));
    }

    void saveFailed(QWidget* dialog, const QString& reason) override
    {
        QMessageBox box(QMessageBox::Warning, localized("Send Feedback"), localized("Your feedback couldn't be saved."),
                        QMessageBox::Ok, dialog);
        box.setInformativeText(reason);
        box.exec();
    }
};

} // namespace

std::shared_ptr<FeedbackPresenter> FeedbackPresenter::desktop()
{
    return std::make_shared<DesktopPresenter>();
}

} // namespace lyre
