/*
 * Maps the appearance pop-up onto the "appearance" setting. loadView binds the pop-up's selected
 * index to the appearanceIndex property, and viewDidLoad then seeds that property from the stored
 * name, so each later setAppearanceIndex stores a name.
 */
#include "PrefsGeneralViewController.h"

#include "app/Identifiers.h"
#include "core/Strings.h"
#include "core/UserDefaults.h"
#include "ui/Appearance.h"
#include "ui/Binding.h"
#include "ui_PrefsGeneralView.h"

namespace lyre {

PrefsGeneralViewController::PrefsGeneralViewController(QObject* parent) : ViewController(parent) {}

PrefsGeneralViewController::~PrefsGeneralViewController() = default;

void PrefsGeneralViewController::setAppearanceIndex(qint64 index)
{
    appearanceIndex_ = index;
    emit appearanceIndexChanged();
    // Index 0 picks the dark name; 1, or any other index such as 2 or -1, picks the light one.
    const QString& name = index == 0 ? Appearance::nameVibrantDark : Appearance::nameVibrantLight;
    UserDefaults::standard().setValue(name, UserDefaultKeys::appearance);
}

QString PrefsGeneralViewController::title() const
{
    return localized("General");
}

void PrefsGeneralViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::PrefsGeneralView>();
    ui_->setupUi(view);
    bindings::bind(ui_->appearancePopup, QStringLiteral("selectedIndex"), this, "appearanceIndex");
    setView(view);
}

void PrefsGeneralViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    const std::optional<QString> stored = UserDefaults::standard().stringForKey(UserDefaultKeys::appearance);
    // A stored name other than the dark one, or none at all, gives 1, and the write back then
    // stores the light name.
    setAppearanceIndex(stored == Appearance::nameVibrantDark ? 0 : 1);
}

} // namespace lyre
