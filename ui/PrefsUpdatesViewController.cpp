/*
 * Wires the Updates pane's form to the updater. loadView keeps the form's controls in the outlets
 * and connects Check Now, then viewDidLoad binds those outlets to the updater's keys in the
 * standard settings store, so the view must be loaded first. checkForUpdates hands the request to
 * the shared updater.
 */
#include "PrefsUpdatesViewController.h"

#include "core/Strings.h"
#include "core/UserDefaults.h"
#include "ui/Binding.h"
#include "ui_PrefsUpdatesView.h"
#include "update/Updater.h"

namespace lyre {

PrefsUpdatesViewController::PrefsUpdatesViewController(QObject* parent) : ViewController(parent) {}

PrefsUpdatesViewController::~PrefsUpdatesViewController() = default;

QString PrefsUpdatesViewController::title() const
{
    return localized("Updates");
}

void PrefsUpdatesViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::PrefsUpdatesView>();
    ui_->setupUi(view);
    // Kept as guarded pointers, so an outlet reads null once its control is destroyed.
    autoCheckForUpdatesCheckbox_ = ui_->autoCheckForUpdatesCheckbox;
    checkFrequencyPopup_ = ui_->checkFrequencyPopup;
    lastCheckTextField_ = ui_->lastCheckTextField;
    checkNowButton_ = ui_->checkNowButton;
    connect(ui_->checkNowButton, &QAbstractButton::clicked, this, &PrefsUpdatesViewController::checkForUpdates);
    setView(view);
}

void PrefsUpdatesViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    UserDefaults& defaults = UserDefaults::standard();
    // Built once because two bindings share this key: the checkbox's value and the pop-up's
    // enabled state.
    const QString automatically = QString::fromLatin1(Updater::automaticallyChecksKey);
    bindings::bind(autoCheckForUpdatesCheckbox_, QStringLiteral("value"), defaults, automatically);
    // The pop-up's selected tag, not its index, carries the interval value.
    bindings::bind(checkFrequencyPopup_, QStringLiteral("selectedTag"), defaults,
                   QString::fromLatin1(Updater::checkIntervalKey));
    bindings::bind(checkFrequencyPopup_, QStringLiteral("enabled"), defaults, automatically);
    bindings::bind(lastCheckTextField_, QStringLiteral("value"), defaults,
                   QString::fromLatin1(Updater::lastCheckDateKey));
}

void PrefsUpdatesViewController::checkForUpdates()
{
    Updater::shared().checkForUpdates();
}

} // namespace lyre
