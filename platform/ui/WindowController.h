#pragma once
// The controller of one window, as the Mac platform's window controllers
// are: the window is loaded on first use (loadWindow, then windowDidLoad),
// shows a content view controller, may belong to a document, cascades when
// asked to, and is the window's delegate.
//
// Ownership: the controller owns its window and its content view controller.
// A document owns its window controllers.
//
// Threads: main thread only.

#include "Window.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace lyre {

class DocumentBase;
class ViewController;

class WindowController : public QObject, public WindowDelegate {
    Q_OBJECT
public:
    explicit WindowController(QObject* parent = nullptr);
    ~WindowController() override;

    // The window, loaded on first use: loadWindow() unless a window was set,
    // the content view installed, then windowDidLoad().
    Window* window();
    bool isWindowLoaded() const { return windowLoaded_; }
    // Takes the window over; before the window is loaded.
    void setWindow(Window* window);

    virtual void loadWindow();
    virtual void windowDidLoad() {}

    ViewController* contentViewController() const { return contentViewController_; }
    void setContentViewController(std::unique_ptr<ViewController> controller);

    DocumentBase* document() const { return document_; }
    // Set by the document that adds the controller; the window then carries
    // the document's name as its title.
    void setDocument(DocumentBase* document);

    bool shouldCascadeWindows() const { return shouldCascadeWindows_; }
    void setShouldCascadeWindows(bool cascade) { shouldCascadeWindows_ = cascade; }

    QString windowFrameAutosaveName() const;
    void setWindowFrameAutosaveName(const QString& name);

    // Shows the window in front, cascading it the first time when it was
    // not placed otherwise.
    void showWindow();
    void close();

    // A window that closes closes its document.
    void windowWillClose(Window& window) override;

private:
    void synchronizeWindowTitleWithDocumentName();

    QPointer<Window> window_;
    bool windowLoaded_ = false;
    bool shown_ = false;
    ViewController* contentViewController_ = nullptr; // owned as a QObject child
    DocumentBase* document_ = nullptr; // owns this controller
    QMetaObject::Connection displayNameConnection_;
    bool shouldCascadeWindows_ = true;
    QString pendingAutosaveName_;
};

} // namespace lyre
