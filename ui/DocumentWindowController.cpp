/*
 * Controls a document window whose content is a tab controller with hidden tabs, holding the
 * player and export views. The storyboard scene builds the window from its form and marks it
 * restorable. windowDidLoad applies the appearance preference, may centre the window, and
 * subscribes to changes of that preference, passing them to the main thread. Saving restorable
 * state records the player's volume, position and loop flag; restoring writes them back and
 * refreshes the player view. The destructor clears the shared alive_ flag so that callbacks still
 * queued afterwards do nothing.
 */
#include "DocumentWindowController.h"

#include "PlayerViewController.h"
#include "app/Identifiers.h"
#include "core/MainQueue.h"
#include "ui/Appearance.h"
#include "ui/Coder.h"
#include "ui/Storyboard.h"
#include "ui/TabViewController.h"
#include "ui_DocumentWindow.h"

#include "AudioPlayer.h"

namespace lyre {

LYRE_STORYBOARD_SCENE("Main", StoryboardIdentifiers::documentWindowController, [](const Storyboard& storyboard) {
    auto controller = std::make_unique<DocumentWindowController>();
    auto* window = new Window;
    Ui::DocumentWindow form;
    form.setupUi(window);
    window->setRestorable(true);
    controller->setWindow(window);

    auto tabs = std::make_unique<TabViewController>();
    tabs->setTabStyle(TabViewController::TabStyle::Hidden);
    // The player must be added first, because playerViewController looks only at item 0.
    tabs->addTabViewItem(storyboard.instantiate<ViewController>(QStringLiteral("Player View Controller")),
                         QStringLiteral("Player"));
    tabs->addTabViewItem(storyboard.instantiate<ViewController>(QStringLiteral("Export View Controller")),
                         QStringLiteral("Export"));
    controller->setContentViewController(std::move(tabs));
    return controller;
})

DocumentWindowController::DocumentWindowController(QObject* parent)
    : WindowController(parent),
      centerNewWindows_(UserDefaults::standard().boolForKey(UserDefaultKeys::centerNewWindows))
{
}

// The flag is cleared before the observation is removed, so a block already queued on the main
// queue finds it false and skips the controller.
DocumentWindowController::~DocumentWindowController()
{
    *alive_ = false;
    if (appearanceObservation_)
        UserDefaults::standard().removeObserver(appearanceObservation_);
}

void DocumentWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    applyAppearance();
    // The title bar is the window manager's: the flag has no effect on Linux.
    window()->setTitlebarAppearsTransparent(true);
    // The controls stand in one band: a taller window would be empty space.
    window()->setKeepsNaturalHeight(true);
    // The centring preference was read once in the constructor, so changing it affects only
    // windows made afterwards.
    if (centerNewWindows_)
        window()->center();
    setShouldCascadeWindows(true);
    // The observer may be called on any thread. On the main thread it acts at once; elsewhere it
    // queues the work with a weak pointer to alive_, so the queued block can tell whether the
    // controller was destroyed before it ran.
    appearanceObservation_ = UserDefaults::standard().addObserver(
        UserDefaultKeys::appearance,
        [this, alive = std::weak_ptr<bool>(alive_)](const QVariant&) {
            if (MainQueue::isMainThread()) {
                observeValueForKeyPath(UserDefaultKeys::appearance);
                return;
            }
            MainQueue::async([this, alive] {
                if (auto still = alive.lock(); still && *still)
                    observeValueForKeyPath(UserDefaultKeys::appearance);
            });
        });
}

void DocumentWindowController::observeValueForKeyPath(const QString& keyPath)
{
    if (keyPath == UserDefaultKeys::appearance)
        applyAppearance();
}

void DocumentWindowController::applyAppearance()
{
    window()->setAppearance(Appearance::named(UserDefaults::standard().stringForKey(UserDefaultKeys::appearance)));
}

PlayerViewController* DocumentWindowController::playerViewController() const
{
    // The result is null unless the content is a TabViewController with at least one item whose
    // first item is a PlayerViewController.
    auto* tabs = qobject_cast<TabViewController*>(contentViewController());
    if (!tabs || tabs->tabViewItems().empty())
        return nullptr;
    return qobject_cast<PlayerViewController*>(tabs->tabViewItems()[0].viewController);
}

void DocumentWindowController::windowWillEncodeRestorableState(Window&, Coder& coder)
{
    PlayerViewController* playerView = playerViewController();
    const std::shared_ptr<AudioPlayer> player = playerView ? playerView->audioPlayer() : nullptr;
    if (!player)
        return;
    const float volume = player->volume();
    const double lastCurrentTime = player->lastCurrentTime();
    const bool loop = player->loop();
    // The float volume is stored as a double and the loop flag as a bool; restoring reads all
    // three back as numbers.
    coder.encodeObject(double(volume), RestorableStateKeys::volume);
    coder.encodeObject(lastCurrentTime, RestorableStateKeys::lastCurrentTime);
    coder.encodeObject(loop, RestorableStateKeys::loop);
}

void DocumentWindowController::windowDidDecodeRestorableState(Window&, Coder& coder)
{
    PlayerViewController* playerView = playerViewController();
    if (!playerView)
        return;
    // A stored object that is not a number is passed over like a missing one.
    if (const std::shared_ptr<AudioPlayer> player = playerView->audioPlayer()) {
        // Each key is applied on its own, so a missing key leaves that setting as the player
        // already has it.
        if (const auto time = coder.decodeNumber(RestorableStateKeys::lastCurrentTime))
            player->seekToTime(*time);
        if (const auto volume = coder.decodeNumber(RestorableStateKeys::volume))
            player->setVolume(float(*volume));
        if (const auto loop = coder.decodeNumber(RestorableStateKeys::loop))
            player->setLoop(*loop != 0);
    }
    // The view is refreshed even when there is no player.
    playerView->updateUI();
}

} // namespace lyre
