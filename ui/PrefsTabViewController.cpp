// The Preferences window's scene, and the scene of the unused equalizer pane.

#include "PrefsTabViewController.h"

#include "EqualizerViewController.h"
#include "PrefsGeneralViewController.h"
#include "PrefsUpdatesViewController.h"
#include "core/Strings.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"
#include "ui/WindowController.h"

namespace lyre {

// Builds a fresh Preferences window each time the scene is instantiated: a window without the main
// menu, titled with the localized "Preferences", whose content is a tab controller holding the
// panes.
LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Preferences Window Controller"), [](const Storyboard&) {
    auto controller = std::make_unique<WindowController>();
    auto* window = new Window;
    window->setShowsMainMenu(false);
    window->setWindowTitle(localized("Preferences"));
    controller->setWindow(window);
    auto tabs = std::make_unique<PrefsTabViewController>();
    // The panes are added in this order, General first and then Updates.
    tabs->addTabViewItem(std::make_unique<PrefsGeneralViewController>());
    tabs->addTabViewItem(std::make_unique<PrefsUpdatesViewController>());
    // The tab controller's ownership passes to the window controller, which the scene returns as
    // its result.
    controller->setContentViewController(std::move(tabs));
    return controller;
})

LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Equalizer View Controller"),
                      [](const Storyboard&) { return std::make_unique<EqualizerViewController>(); })

} // namespace lyre
