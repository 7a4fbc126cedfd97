#pragma once
// A controller of one view, as the Mac platform's view controllers are: the
// view is made on first use (loadView, then viewDidLoad), told each time it
// is about to appear, handed a represented object, placed in a tree of
// parent and child controllers, and may present another controller as a
// popover that is dismissed again.
//
// Ownership: a controller owns its view and its child and presented
// controllers (as their QObject parent). A dismissed controller and its
// window go at the next turn of the event loop, so a controller may dismiss
// itself from one of its own actions.
//
// Threads: main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace lyre {

class Window;

class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // The view, loaded on first use.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }
    void loadViewIfNeeded() { view(); }

    // Makes the view and hands it to setView. The default makes an empty widget;
    // a scene's controller sets up its uic form here.
    virtual void loadView();
    // Once, after the view has been made.
    virtual void viewDidLoad() {}
    // Every time the view is about to come on screen: shown as a tab, or
    // with its window; not when its window is restored from being minimised.
    virtual void viewWillAppear() {}
    // Every time the view has left the screen; not when its window is minimised.
    virtual void viewDidDisappear() {}

    // Not owned; null once the object has gone.
    virtual QObject* representedObject() const { return representedObject_; }
    virtual void setRepresentedObject(QObject* object) { representedObject_ = object; }

    virtual QString title() const { return title_; }
    virtual void setTitle(const QString& title) { title_ = title; }

    ViewController* parentViewController() const { return parentViewController_; }
    const QList<ViewController*>& childViewControllers() const { return children_; }
    // Takes the controller over as a child; its view stays the caller's to place.
    ViewController* addChildViewController(std::unique_ptr<ViewController> child);

    ViewController* presentingViewController() const { return presentingViewController_; }
    const QList<ViewController*>& presentedViewControllers() const { return presented_; }
    // Shows the controller's view in a popover below the positioning view. The
    // popover closes when the user clicks outside it or presses Escape, which
    // dismisses the controller as dismissViewController does.
    void presentViewControllerAsPopover(std::unique_ptr<ViewController> controller, QWidget* positioningView);
    // Ends the presentation of a controller this one presented; sent to the
    // presented controller itself, it goes to the one that presented it.
    void dismissViewController(ViewController* controller);

    // The platform window that holds the view, or null.
    Window* window() const;

protected:
    // Takes the widget over as this controller's view.
    void setView(QWidget* view);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> view_;
    QPointer<QObject> representedObject_;
    QString title_;
    ViewController* parentViewController_ = nullptr;
    QList<ViewController*> children_;
    ViewController* presentingViewController_ = nullptr;
    QList<ViewController*> presented_;
    QPointer<QWidget> popover_;
};

} // namespace lyre
