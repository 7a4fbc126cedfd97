#pragma once
// A top-level window with what the controllers of the Mac platform expect of
// one: a delegate told before it closes and around its restorable state, an
// appearance, centring and cascading, a frame kept under an autosave name, a
// floating level for panels, and the application's menus in its menu bar.
//
// The title bar belongs to the window manager on Linux: a transparent title
// bar has no equivalent there, so that flag is only remembered.
//
// Threads: main thread only.

#include "Appearance.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QMenuBar;

namespace lyre {

class Coder;
class Window;
class WindowController;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // False keeps the window open.
    virtual bool windowShouldClose(Window&) { return true; }
    // The window is closing: it is still on screen and its contents alive.
    virtual void windowWillClose(Window&) {}
    // The restorable state of the window is being saved into the coder.
    virtual void windowWillEncodeRestorableState(Window&, Coder&) {}
    // The window has been brought back; the coder holds what was saved.
    virtual void windowDidDecodeRestorableState(Window&, Coder&) {}
};

class Window : public QMainWindow {
    Q_OBJECT
public:
    // Posted on the default notification center with the window as object.
    static inline const QString didBecomeKeyNotification = QStringLiteral("NSWindowDidBecomeKeyNotification");
    static inline const QString didResignKeyNotification = QStringLiteral("NSWindowDidResignKeyNotification");

    enum class Level { Normal, Floating };

    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    WindowDelegate* delegate() const { return delegate_; }
    void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }
    // The controller that manages the window, if any.
    WindowController* windowController() const { return windowController_; }
    void setWindowController(WindowController* controller) { windowController_ = controller; }

    // The view the window shows; the window takes it over.
    QWidget* contentView() const { return centralWidget(); }
    void setContentView(QWidget* view);

    // None: the window follows the application's palette.
    const std::optional<Appearance>& appearance() const { return appearance_; }
    void setAppearance(std::optional<Appearance> appearance);

    bool titlebarAppearsTransparent() const { return titlebarAppearsTransparent_; }
    void setTitlebarAppearsTransparent(bool transparent) { titlebarAppearsTransparent_ = transparent; }

    // Moves the window to the middle of its screen.
    void center();
    // Places the window one step down and right of the last window centred
    // or cascaded (the first one in the middle of the screen), starting again
    // at the top left of the screen when it would leave it.
    void cascade();
    // Whether the window was centred, cascaded, restored or given a frame by
    // its autosave name: a window placed that way is not cascaded again.
    bool hasBeenPlaced() const { return placed_; }
    void setPlaced(bool placed) { placed_ = placed; }

    // The frame is saved in the user's settings under this name whenever the
    // window moves or resizes, and taken from there when the name is set.
    const QString& frameAutosaveName() const { return frameAutosaveName_; }
    bool setFrameAutosaveName(const QString& name);

    // A floating window is a tool window that stays above the others and
    // never becomes the application's main window.
    Level level() const { return level_; }
    void setLevel(Level level);
    bool canBecomeMainWindow() const { return level_ == Level::Normal; }

    // Restorable windows come back at the next launch (document windows).
    bool isRestorable() const { return restorable_; }
    void setRestorable(bool restorable) { restorable_ = restorable; }

    // The frame as saveGeometry gives it, for restoration; false when the
    // bytes do not describe a frame. A frame is put back within the
    // available area of the screen.
    QByteArray frameState() const { return saveGeometry(); }
    bool setFrameState(const QByteArray& state);

    // A window that keeps its natural height is always as tall as its
    // content asks, also when the user or the window manager (maximising)
    // asks for more or less: it resizes in width only, and follows its
    // content's height as that changes.
    bool keepsNaturalHeight() const { return keepsNaturalHeight_; }
    void setKeepsNaturalHeight(bool keeps);

    // Whether the menu bar carries the application's menus (default true).
    bool showsMainMenu() const { return showsMainMenu_; }
    void setShowsMainMenu(bool shows) { showsMainMenu_ = shows; }
    // How the application fills a window's menu bar; windows shown before it
    // is set, and windows that do not show the main menu, get none.
    static void setMainMenuInstaller(std::function<void(QMenuBar*)> installer);

    bool isKeyWindow() const { return isActiveWindow(); }
    // Shows the window, brings it to the front and gives it the focus.
    void makeKeyAndOrderFront();

signals:
    void didBecomeKey();
    void didResignKey();
    // After the delegate's windowWillClose.
    void willClose();
    void frameChanged();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void frameMoved();
    void fitIntoAvailableScreen();
    void saveFrameUnderAutosaveName();
    void fitNaturalHeight();

    WindowDelegate* delegate_ = nullptr;
    WindowController* windowController_ = nullptr; // clears itself when it goes
    std::optional<Appearance> appearance_;
    bool titlebarAppearsTransparent_ = false;
    bool placed_ = false;
    bool fitWhenShown_ = false; // a restored frame is fitted again with its margins
    bool restorable_ = false;
    bool showsMainMenu_ = true;
    bool menuInstalled_ = false;
    bool wasKey_ = false;
    bool keepsNaturalHeight_ = false;
    bool heightRestated_ = false; // since the last change of state or of the natural height
    Level level_ = Level::Normal;
    QString frameAutosaveName_;
    QTimer autosaveTimer_;
};

} // namespace lyre
