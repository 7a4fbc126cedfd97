#pragma once
// The controller of a document's window: the window takes the appearance of
// the "appearance" setting and follows it live, is centred when the
// "centerNewWindows" setting (read once, when the controller is made) asks
// for it, cascades, and carries the player's volume, last position and loop
// flag through window restoration.
//
// The window's content is a tab view controller whose tab 0 is the player
// view; the controller reaches the player through it whenever it needs it
// and keeps no reference to the document or the player.
//
// Threads: main thread. The appearance observer runs on the thread that
// writes the setting; a write off the main thread is carried over to it.

#include "core/UserDefaults.h"
#include "ui/WindowController.h"

#include <memory>

namespace lyre {

class AudioPlayer;
class PlayerViewController;

class DocumentWindowController : public WindowController {
    Q_OBJECT
    Q_PROPERTY(bool centerNewWindows READ centerNewWindows CONSTANT)
public:
    explicit DocumentWindowController(QObject* parent = nullptr);
    ~DocumentWindowController() override;

    bool centerNewWindows() const { return centerNewWindows_; }

    void windowDidLoad() override;
    void windowWillEncodeRestorableState(Window& window, Coder& coder) override;
    void windowDidDecodeRestorableState(Window& window, Coder& coder) override;

private:
    void observeValueForKeyPath(const QString& keyPath);
    void applyAppearance();
    PlayerViewController* playerViewController() const;

    const bool centerNewWindows_;
    UserDefaults::Handle appearanceObservation_ = 0;
    // Lets an observer call that crossed to the main thread find out whether
    // the controller is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lyre
