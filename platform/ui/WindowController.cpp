/*
 * Owns one window and builds it lazily: the first call to window() creates it through loadWindow,
 * or falls back to a plain Window. It then applies the content view, any autosave name set earlier
 * and the document's title before windowDidLoad runs. Setters called before that load only store
 * their value; after it, they reach the window directly.
 */
#include "WindowController.h"

#include "DocumentBase.h"
#include "ViewController.h"

namespace lyre {

WindowController::WindowController(QObject* parent) : QObject(parent) {}

WindowController::~WindowController()
{
    // The content first, so that no view outlives its controller's window.
    delete contentViewController_;
    contentViewController_ = nullptr;
    // Controllers go at a turn of the event loop (a document is deleted
    // later, never inside its window's events), so the window can go at once.
    if (Window* window = window_.data()) {
        // The window's delegate and controller pointers are cleared before the delete, so nothing
        // it does while being destroyed reaches this controller.
        window->setDelegate(nullptr);
        window->setWindowController(nullptr);
        delete window;
    }
}

Window* WindowController::window()
{
    // Set before loading, so a call to window() from loadWindow or windowDidLoad returns window_
    // instead of loading again; once set, a window that was deleted is not rebuilt and null is
    // returned.
    if (!windowLoaded_) {
        windowLoaded_ = true;
        if (!window_)
            loadWindow();
        // An override of loadWindow that sets no window still gets a plain one.
        if (!window_)
            setWindow(new Window);
        if (contentViewController_)
            window_->setContentView(contentViewController_->view());
        if (!pendingAutosaveName_.isEmpty())
            window_->setFrameAutosaveName(pendingAutosaveName_);
        synchronizeWindowTitleWithDocumentName();
        windowDidLoad();
    }
    return window_;
}

void WindowController::setWindow(Window* window)
{
    window_ = window;
    if (window_) {
        window_->setDelegate(this);
        window_->setWindowController(this);
    }
}

void WindowController::loadWindow()
{
    setWindow(new Window);
}

void WindowController::setContentViewController(std::unique_ptr<ViewController> controller)
{
    // The previous content controller is deleted; a null argument leaves none.
    delete contentViewController_;
    contentViewController_ = controller.release();
    if (!contentViewController_)
        return;
    contentViewController_->setParent(this);
    if (windowLoaded_ && window_)
        window_->setContentView(contentViewController_->view());
}

void WindowController::setDocument(DocumentBase* document)
{
    // Drops the last document's rename signal first; disconnecting an empty connection does
    // nothing.
    disconnect(displayNameConnection_);
    document_ = document;
    if (document_)
        displayNameConnection_ = connect(document_, &DocumentBase::displayNameChanged, this,
                                         &WindowController::synchronizeWindowTitleWithDocumentName);
    synchronizeWindowTitleWithDocumentName();
}

void WindowController::synchronizeWindowTitleWithDocumentName()
{
    if (document_ && window_)
        window_->setWindowTitle(document_->displayName());
}

QString WindowController::windowFrameAutosaveName() const
{
    return window_ && windowLoaded_ ? window_->frameAutosaveName() : pendingAutosaveName_;
}

void WindowController::setWindowFrameAutosaveName(const QString& name)
{
    pendingAutosaveName_ = name;
    if (windowLoaded_ && window_)
        window_->setFrameAutosaveName(name);
}

void WindowController::showWindow()
{
    Window* w = window();
    if (!w)
        return;
    // Cascading happens on the first show only, and not for a window that has already been placed.
    if (!shown_) {
        shown_ = true;
        if (shouldCascadeWindows_ && !w->hasBeenPlaced())
            w->cascade();
    }
    w->makeKeyAndOrderFront();
}

void WindowController::close()
{
    if (window_)
        window_->close();
}

void WindowController::windowWillClose(Window&)
{
    if (document_)
        document_->windowControllerDidClose(this);
}

} // namespace lyre
