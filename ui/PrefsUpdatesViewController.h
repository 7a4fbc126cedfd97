#pragma once
// The Updates pane of the Preferences: its controls are bound to the
// updater's own settings in the standard settings store (automatic checks,
// the interval between them, the date of the last check), the interval
// pop-up is enabled exactly while automatic checks are on, and "Check Now"
// asks the updater to check at once.
//
// The outlets are the form's controls; a control the form lacks is left
// unbound.
//
// Threads: main thread only.

#include "ui/ViewController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <memory>

namespace Ui {
class PrefsUpdatesView;
}

namespace lyre {

class PrefsUpdatesViewController : public ViewController {
    Q_OBJECT
public:
    explicit PrefsUpdatesViewController(QObject* parent = nullptr);
    ~PrefsUpdatesViewController() override;

    QAbstractButton* autoCheckForUpdatesCheckbox() const { return autoCheckForUpdatesCheckbox_; }
    QComboBox* checkFrequencyPopup() const { return checkFrequencyPopup_; }
    QLabel* lastCheckTextField() const { return lastCheckTextField_; }
    QAbstractButton* checkNowButton() const { return checkNowButton_; }

    // Always the localized "Updates"; what is assigned is dropped.
    QString title() const override;
    void setTitle(const QString&) override {}

    void loadView() override;
    void viewDidLoad() override;

    void checkForUpdates();

private:
    QPointer<QAbstractButton> autoCheckForUpdatesCheckbox_;
    QPointer<QComboBox> checkFrequencyPopup_;
    QPointer<QLabel> lastCheckTextField_;
    QPointer<QAbstractButton> checkNowButton_;
    std::unique_ptr<Ui::PrefsUpdatesView> ui_;
};

} // namespace lyre
