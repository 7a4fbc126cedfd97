/*
 * Runs the application's life around QApplication. ApplicationMain names the application from the
 * main bundle, hands a second launch's files to the running instance, then makes the Application
 * singleton, takes the storyboard's scene as its delegate, launches, runs the event loop and tears
 * down in a fixed order. Application keeps launched, running, terminating and asking-to-terminate
 * flags that gate its callbacks. Window shows and hides, the open panel's end and the end of all
 * ProcessActivity work lead to one deferred reachability check, which shows the tray icon, hides
 * it or quits. Quit signals reach the event loop through a socket pair.
 */
#include "Application.h"

#include "DocumentBase.h"
#include "DocumentController.h"
#include "InstanceChannel.h"
#include "Storyboard.h"
#include "Window.h"
#include "WindowController.h"
#include "core/Bundle.h"
#include "core/ProcessActivity.h"
#include "core/SharedObjects.h"
#include "core/Strings.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace lyre {

namespace {

// Notices every top-level widget that shows or hides, so the application
// can tell when it has no window left.
class WindowVisibilityWatcher final : public QObject {
public:
    WindowVisibilityWatcher(QObject* parent, std::function<void()> changed)
        : QObject(parent), changed_(std::move(changed))
    {
    }

protected:
    // Only shows and hides of top-level windows count, not of child widgets. Returning false lets
    // every event go on to its target and to other filters.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if ((type == QEvent::Hide || type == QEvent::Show) && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

bool anyWindowVisible()
{
    // Popups and tooltips are ignored, so an open menu or tip does not count as a window that
    // keeps the application reachable.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !(widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip))
            return true;
    return false;
}

QIcon applicationIcon()
{
    // The icon is looked up in the desktop theme under the bundle identifier; the bundle's SVG of
    // that name is the fallback, or an empty icon when the bundle has none.
    const QString identifier = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
    const QString path = Bundle::main().pathForResource(identifier, QStringLiteral("svg"));
    return QIcon::fromTheme(identifier, path.isEmpty() ? QIcon() : QIcon(path));
}

// SIGINT and SIGTERM end the application as its Quit does: the signal
// handler only writes to a socket that the event loop watches.
int signalSockets[2] = {-1, -1};

// Runs inside the signal handler, so it does nothing but write one byte to the socket pair; the
// result of the write is ignored.
void quitSignalArrived(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
}

void handleQuitSignals(Application& application)
{
    // When the socket pair cannot be made, no handler is installed and the signals keep their
    // default action, which ends the process without terminateWithoutAsking.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        return;
    // The notifier is a child of the application, and its slot runs in the main thread's event
    // loop, where terminateWithoutAsking may be called.
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application] {
        char byte;
        // Draining the byte keeps the notifier from firing again for the same signal; a later
        // signal while terminating is absorbed by terminateWithoutAsking's guard.
        [[maybe_unused]] const auto read = ::read(signalSockets[1], &byte, 1);
        application.terminateWithoutAsking();
    });
    struct sigaction action = {};
    action.sa_handler = quitSignalArrived;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

Application& Application::shared()
{
    // Made on first use and never deleted here. SharedObjects::keep hands it to the end-of-run
    // teardown, and the QPointer notices that deletion, so a call after teardown builds a fresh
    // instance.
    static QPointer<Application> instance;
    if (!instance) {
        instance = new Application;
        SharedObjects::keep(instance);
    }
    return *instance;
}

Application::Application() : restoration_(std::make_unique<WindowRestoration>())
{
    // Quitting is decided here, not by Qt closing the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &Application::focusWindowChanged);
    // Installed on qApp, the filter sees every object's events; it is a child of the application
    // and goes with it.
    qApp->installEventFilter(new WindowVisibilityWatcher(this, [this] { updateReachability(); }));
    connect(&DocumentController::shared(), &DocumentController::openPanelDidEnd, this, &Application::updateReachability);
    // Each bar only adds the menus; menus_ keeps owning them, and the same menus also fill the
    // tray icon's menu.
    Window::setMainMenuInstaller([this](QMenuBar* bar) {
        for (const auto& menu : menus_)
            bar->addMenu(menu.get());
    });
    // Work that outlived its window may have been all that kept the application.
    ProcessActivity::setAllEndedHandler([this] { updateReachability(); });
}

Application::~Application()
{
    ProcessActivity::setAllEndedHandler(nullptr);
    Window::setMainMenuInstaller(nullptr);
}

// Windows are restored before the files are opened, and saving for the next launch starts only
// once every file has been tried. Until then launched_ is false, which keeps updateReachability
// from quitting or showing the tray icon during the launch.
void Application::finishLaunching(const QList<Url>& files)
{
    if (delegate_)
        delegate_->applicationWillFinishLaunching();
    restoration_->restoreWindows();
    launchedWithFiles_ = !files.isEmpty();
    // Many files take many turns of the event loop: launching finishes once
    // every one of them has been tried.
    DocumentController::shared().openDocuments(files, [this] {
        launched_ = true;
        if (delegate_)
            delegate_->applicationDidFinishLaunching();
        restoration_->startSaving();
    });
}

int Application::run()
{
    // running_ tells terminateWithoutAsking whether exit() has a loop to end; outside run() it
    // only saves and notifies.
    running_ = true;
    const int status = QApplication::exec();
    running_ = false;
    return status;
}

void Application::terminate()
{
    // A second Quit while one is under way or while the delegate has yet to answer is ignored. A
    // Cancel reply takes neither branch below, so every flag stays as it was.
    if (terminating_ || askingToTerminate_)
        return;
    const auto reply = delegate_ ? delegate_->applicationShouldTerminate() : ApplicationDelegate::TerminateReply::Now;
    if (reply == ApplicationDelegate::TerminateReply::Later)
        askingToTerminate_ = true;
    else if (reply == ApplicationDelegate::TerminateReply::Now)
        terminateWithoutAsking();
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    // Only a reply to a pending Later counts: exchange clears the flag and returns its old value,
    // so a stray or repeated reply does nothing.
    if (!std::exchange(askingToTerminate_, false))
        return;
    if (shouldTerminate)
        terminateWithoutAsking();
}

void Application::terminateWithoutAsking()
{
    // terminating_ makes this run once and also stops updateReachability from acting. Windows are
    // saved before the delegate is told, and saving stops before the event loop ends, so the
    // windows closed in applicationWillTerminate or by teardown stay in the archive.
    if (terminating_)
        return;
    terminating_ = true;
    askingToTerminate_ = false;
    restoration_->saveWindows();
    if (delegate_)
        delegate_->applicationWillTerminate();
    // The windows that close from here on stay in the archive.
    restoration_->stopSaving();
    if (running_)
        QCoreApplication::exit(0);
}

void Application::resetForTesting()
{
    launched_ = false;
    launchedWithFiles_ = false;
    terminating_ = false;
    askingToTerminate_ = false;
    // The tray icon is not destroyed, only hidden, and the test's tray answer is dropped so the
    // platform's answer applies again.
    statusAreaForTesting_.reset();
    showStatusItem(false);
}

void Application::openFiles(const QList<Url>& files)
{
    if (!files.isEmpty()) {
        DocumentController::shared().openDocuments(files);
        return;
    }
    // With no files the order is: the main window, a new document when none is open, else the
    // windows of the first document.
    if (mainWindow_)
        mainWindow_->makeKeyAndOrderFront();
    else if (DocumentController::shared().documents().isEmpty())
        DocumentController::shared().openDocument();
    else
        DocumentController::shared().documents().constFirst()->showWindows();
}

void Application::focusWindowChanged()
{
    QWindow* focus = QGuiApplication::focusWindow();
    // The loop maps the focused QWindow back to its top-level widget; a focused panel or other
    // widget that cannot be main returns without changing the main window.
    if (!focus)
        return;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == focus) {
            if (auto* window = qobject_cast<Window*>(widget); window && window->canBecomeMainWindow())
                setMainWindow(window);
            return;
        }
}

void Application::setMainWindow(Window* window)
{
    if (mainWindow_ == window)
        return;
    // The old window's connections to this object are dropped, so its later willClose or
    // destruction cannot clear the new main window.
    if (mainWindow_)
        disconnect(mainWindow_, nullptr, this, nullptr);
    mainWindow_ = window;
    if (window) {
        // willClose clears the main window as soon as it closes, before the object is destroyed.
        connect(window, &Window::willClose, this, [this] { setMainWindow(nullptr); });
        // By `destroyed` the object is no longer a Window: reading the
        // typed pointer would cast a bare QWidget, so only clear it.
        connect(window, &QObject::destroyed, this, [this] {
            mainWindow_.clear();
            emit mainWindowChanged(nullptr);
        });
    }
    emit mainWindowChanged(window);
}

void Application::setMainMenu(std::vector<std::unique_ptr<QMenu>> menus)
{
    // Move-assigning replaces, and so deletes, the menus held before.
    menus_ = std::move(menus);
}

WindowController* Application::showStoryboardWindow(const QString& identifier)
{
    // The QPointer becomes null once teardown deletes a controller, so the cast fails and the
    // scene is made again. A scene that fails to instantiate is not recorded, so every call tries
    // again.
    auto* controller = qobject_cast<WindowController*>(storyboardWindows_.value(identifier));
    if (!controller) {
        auto made = Storyboard::main().instantiate<WindowController>(identifier);
        if (!made)
            return nullptr;
        controller = made.release();
        SharedObjects::keep(controller);
        storyboardWindows_.insert(identifier, controller);
    }
    controller->showWindow();
    return controller;
}

bool Application::hasStatusArea() const
{
    // A value set by a test wins; otherwise the platform is asked on each call.
    return statusAreaForTesting_.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void Application::updateReachability()
{
    // Looked at once the event that hid a window is over, when what replaces
    // it (the next window, a message) is on screen.
    if (reachabilityPending_)
        return;
    reachabilityPending_ = true;
    QTimer::singleShot(0, this, [this] {
        reachabilityPending_ = false;
        // Nothing is decided before launching has finished, while terminating, or while the open
        // panel runs; the panel's end triggers another check through openPanelDidEnd.
        if (!launched_ || terminating_ || DocumentController::shared().isRunningOpenPanel())
            return;
        if (anyWindowVisible()) {
            showStatusItem(false);
            return;
        }
        if (hasStatusArea())
            showStatusItem(true);
        else if (ProcessActivity::count() == 0) // else once the last has ended
            terminateWithoutAsking();
    });
}

void Application::showStatusItem(bool show)
{
    // The flag records the request even on a desktop without a tray, so isStatusItemVisible
    // reports what was asked.
    statusItemVisible_ = show;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (show && !statusItem_) {
        // Built once, on the first show, then only shown or hidden. Its menu holds the same menus
        // as every window's bar.
        statusItem_ = new QSystemTrayIcon(applicationIcon(), this);
        statusItem_->setToolTip(Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString());
        auto* menu = new QMenu;
        // The context menu has no parent, so it is scheduled for deletion when the icon is
        // destroyed.
        connect(statusItem_, &QObject::destroyed, menu, &QObject::deleteLater);
        for (const auto& submenu : menus_)
            menu->addMenu(submenu.get());
        statusItem_->setContextMenu(menu);
        connect(statusItem_, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click (Trigger) opens a document; other activations, such as a context
            // click, are left to the menu.
            if (reason == QSystemTrayIcon::Trigger)
                DocumentController::shared().openDocument();
        });
    }
    if (statusItem_)
        statusItem_->setVisible(show);
}

int ApplicationMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Bundle& bundle = Bundle::main();
    QApplication::setApplicationName(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString());
    QApplication::setApplicationVersion(
        bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
    QApplication::setDesktopFileName(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString());
    QApplication::setWindowIcon(applicationIcon());

    const QList<Url> files = filesFromArguments(QApplication::arguments());
    InstanceChannel channel;
    // The lock is held across the question to a running instance and the start of listening, and
    // released only after listen(); a failed lock does not stop the launch.
    const bool locked = channel.lockStartup();
    switch (channel.sendToRunningInstance(files)) {
    case InstanceChannel::Handoff::Delivered:
        return 0;
    case InstanceChannel::Handoff::NoAnswer:
        printLine(QStringLiteral("Lyre is running but does not answer; try again when it does."));
        return 1;
    case InstanceChannel::Handoff::NoInstance:
        break;
    }
    Application& application = Application::shared();
    // A failed listen is only printed; the launch goes on.
    if (!channel.listen([&application](const QList<Url>& handed) { application.openFiles(handed); }))
        printLine(QStringLiteral("Couldn't listen for later launches on %1").arg(InstanceChannel::defaultSocketPath()));
    if (locked)
        channel.unlockStartup();

    std::unique_ptr<QObject> scene = Storyboard::main().instantiateControllerWithIdentifier(QStringLiteral("Application"));
    // scene owns the delegate for the whole run; dynamic_cast gives null when the scene is not an
    // ApplicationDelegate, and the application then behaves as with no delegate. The delegate is
    // cleared before scene is destroyed on return.
    application.setDelegate(dynamic_cast<ApplicationDelegate*>(scene.get()));
    handleQuitSignals(application);
    application.finishLaunching(files);
    const int status = application.run();
    application.setDelegate(nullptr);
    tearDownApplication(); // the application object goes with it
    return status;
}

void tearDownApplication()
{
    // What was made as the run went first (the panels follow the documents,
    // and the presenters their windows), then the documents, then the
    // application object and the document controller that the run began
    // with.
    SharedObjects::endNewerThan(&Application::shared());
    // Each pass delivers the deferred deletions that the step before queued, so one stage's
    // objects are gone before the next stage starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DocumentController::shared().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SharedObjects::endAll();
    // This last sweep closes the windows that belong to nobody, and the flush below deletes those
    // that close with deleteLater.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace lyre
