#pragma once
// The application object over QApplication: its delegate's launch and quit
// callbacks, the documents a launch asks for and those that window
// restoration brings back, the main window (the active document window, for
// the inspector), the menus every window carries, windows made from
// storyboard scenes, and what keeps the application reachable when it has
// no window: an icon in the desktop's tray where there is one; where there
// is none the application quits when its last window closes.
//
// Quitting: the user's Quit asks the delegate first, which may answer later
// (after a question of its own); a signal (SIGINT, SIGTERM) quits without
// asking. Where the application quits because its last window has closed,
// it waits for the work that holds a ProcessActivity to end.
//
// ApplicationMain is the whole program: it makes the QApplication, hands the
// files of a second launch to the running instance, instantiates the
// storyboard's "Application" scene (the delegate and its menus), finishes
// launching, runs the event loop and at its end tears everything down
// (tearDownApplication).
//
// Threads: main thread only; the signals reach terminateWithoutAsking()
// through the event loop.

#include "Window.h"
#include "WindowRestoration.h"
#include "core/Url.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace lyre {

class WindowController;

class ApplicationDelegate {
public:
    enum class TerminateReply { Now, Cancel, Later };

    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    // Asked when the user quits. Later: the delegate answers through
    // Application::replyToApplicationShouldTerminate.
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    virtual void applicationWillTerminate() {}
};

class Application : public QObject {
    Q_OBJECT
public:
    static Application& shared();
    ~Application() override;

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

    // Brings back the windows of the last run, opens the files, tells the
    // delegate that launching has finished, and from then on saves the
    // windows for the next launch.
    void finishLaunching(const QList<Url>& files);
    bool isLaunched() const { return launched_; }
    // Whether the launch was asked to open files (any of them, opened or not).
    bool launchedWithFiles() const { return launchedWithFiles_; }
    // Runs the event loop until the application terminates.
    int run();
    // The user's Quit: asks the delegate, then terminates unless it cancels
    // or until it answers.
    void terminate();
    // The delegate's answer to a Later.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isAskingToTerminate() const { return askingToTerminate_; }
    // Saves the open windows for the next launch, tells the delegate, and
    // ends the event loop when run() runs it. Signals and the last window
    // closing on a desktop without a tray come here.
    void terminateWithoutAsking();

    // Opens the files as documents and brings their windows forward; with no
    // files, brings the main window forward, or offers the open panel when
    // there is none. A second launch's files arrive here.
    void openFiles(const QList<Url>& files);

    // The active window that can be main (not a floating panel); it stays
    // main while a panel has the focus. Null when there is none.
    Window* mainWindow() const { return mainWindow_; }

    // The menus of every window's menu bar (and of the tray icon), in order.
    void setMainMenu(std::vector<std::unique_ptr<QMenu>> menus);

    // The window of a storyboard scene, made the first time and kept; null
    // when the main storyboard has no such scene.
    WindowController* showStoryboardWindow(const QString& identifier);

    WindowRestoration& restoration() { return *restoration_; }

    // Whether the desktop has a tray for the icon; the platform's answer
    // unless a test has given one.
    bool hasStatusArea() const;
    void setStatusAreaForTesting(std::optional<bool> available) { statusAreaForTesting_ = available; }
    bool isStatusItemVisible() const { return statusItemVisible_; }
    bool isTerminating() const { return terminating_; }
    // Back to before launching, for the next test; nothing is closed.
    void resetForTesting();

signals:
    void mainWindowChanged(Window* window);

private:
    Application();
    void focusWindowChanged();
    void setMainWindow(Window* window);
    void updateReachability();
    void showStatusItem(bool show);

    ApplicationDelegate* delegate_ = nullptr;
    std::unique_ptr<WindowRestoration> restoration_;
    std::vector<std::unique_ptr<QMenu>> menus_;
    QHash<QString, QPointer<QObject>> storyboardWindows_; // kept until the end of the run (SharedObjects.h)
    QPointer<Window> mainWindow_;
    QSystemTrayIcon* statusItem_ = nullptr;
    bool statusItemVisible_ = false;
    std::optional<bool> statusAreaForTesting_;
    bool launched_ = false;
    bool launchedWithFiles_ = false;
    bool running_ = false;
    bool terminating_ = false;
    bool askingToTerminate_ = false;
    bool reachabilityPending_ = false;
};

int ApplicationMain(int argc, char** argv);

// The end of the run, in one place, once the event loop has stopped: every
// window, panel, dialog and presenter is closed and destroyed while the
// QApplication still stands, newest first: what was kept as the run went
// (SharedObjects.h: the storyboard windows, the feedback reporter and its
// dialog, the updater and its message), then the documents with their
// windows and sheets, then the application object with its menus and tray
// icon and the document controller, then the message boxes that belong to
// nobody. Nothing widget-like is left for the QApplication's own teardown.
void tearDownApplication();

} // namespace lyre
