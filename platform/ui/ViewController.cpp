/*
 * Implements lazy view loading, appearance callbacks through an event filter on the view, the tree
 * of child controllers, and popover presentation. view() runs loadView, falls back to an empty
 * widget if loadView set none, then calls viewDidLoad, all on first use only. A presented
 * controller is parented to its presenter and listed in presented_. Hiding its Popover calls
 * dismissViewController, which unlists the controller, closes the popover and deletes the
 * controller later.
 */
#include "ViewController.h"

#include "Window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace lyre {

namespace {

// A popup that tells its controller when it has gone away, however it went.
class Popover final : public QWidget {
public:
    Popover(QWidget* parent, std::function<void()> closed)
        : QWidget(parent, Qt::Popup), closed_(std::move(closed))
    {
        // Takes the palette of the window it belongs to (its appearance).
        setAttribute(Qt::WA_WindowPropagation);
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // The callback is cleared before it is called, so any later hide of the same popup calls
        // nothing.
        if (auto closed = std::exchange(closed_, nullptr))
            closed();
    }

private:
    std::function<void()> closed_;
};

QPoint popoverPosition(QWidget* anchor, QSize size)
{
    // Centred under the anchor: an anchor 100 wide and a popup 60 wide give an x offset of 20,
    // with y at the anchor's bottom edge.
    QPoint topLeft = anchor->mapToGlobal(QPoint(anchor->width() / 2 - size.width() / 2, anchor->height()));
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect available = screen->availableGeometry();
    // If it would run past the bottom of the screen, the popup flips above the anchor's top edge.
    if (topLeft.y() + size.height() > available.bottom())
        topLeft.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - size.height());
    // The max keeps clamp's low bound at or below its high bound when the popup is wider than the
    // screen; the popup is then pinned to the left edge.
    topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    return topLeft;
}

} // namespace

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController()
{
    delete popover_.data();
    delete view_.data();
}

QWidget* ViewController::view()
{
    if (!view_) {
        loadView();
        // A loadView override that never calls setView still ends up with an empty widget, so
        // view() does not return null.
        if (!view_)
            setView(new QWidget);
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView()
{
    setView(new QWidget);
}

void ViewController::setView(QWidget* view)
{
    if (view_ == view)
        return;
    if (view_)
        view_->removeEventFilter(this);
    view_ = view;
    if (view_)
        view_->installEventFilter(this);
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Restoring a minimised window (or the window system mapping it again)
    // shows its views spontaneously: that is no appearance of theirs, and
    // the appearing steps must not run again over what they show.
    if (watched == view_ && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            viewWillAppear();
        else if (event->type() == QEvent::Hide)
            viewDidDisappear();
    }
    return QObject::eventFilter(watched, event);
}

ViewController* ViewController::addChildViewController(std::unique_ptr<ViewController> child)
{
    ViewController* raw = child.release();
    raw->setParent(this);
    raw->parentViewController_ = this;
    children_.append(raw);
    return raw;
}

void ViewController::presentViewControllerAsPopover(std::unique_ptr<ViewController> controller,
                                                   QWidget* positioningView)
{
    ViewController* presented = controller.release();
    presented->setParent(this);
    presented->presentingViewController_ = this;
    presented_.append(presented);

    QPointer<ViewController> presenting(this);
    QPointer<ViewController> guard(presented);
    // The QPointers make the close callback do nothing if either controller was deleted before the
    // popup hides.
    auto* popover = new Popover(positioningView ? positioningView->window() : nullptr, [presenting, guard] {
        if (presenting && guard)
            presenting->dismissViewController(guard);
    });
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(presented->view());
    presented->popover_ = popover;
    // The size is settled before positioning, so popoverPosition works with the popup's final
    // size.
    popover->adjustSize();
    if (positioningView)
        popover->move(popoverPosition(positioningView, popover->size()));
    popover->show();
}

void ViewController::dismissViewController(ViewController* controller)
{
    if (!controller)
        return;
    if (!presented_.contains(controller)) {
        if (controller == this && presentingViewController_)
            presentingViewController_->dismissViewController(this);
        return;
    }
    // Unlisted before the close below, so the hide that the close causes calls back here, finds
    // the controller no longer presented and returns.
    presented_.removeOne(controller);
    controller->presentingViewController_ = nullptr;
    if (QWidget* popover = controller->popover_) {
        controller->popover_ = nullptr;
        popover->close();
    }
    controller->deleteLater();
}

Window* ViewController::window() const
{
    return view_ ? qobject_cast<Window*>(view_->window()) : nullptr;
}

} // namespace lyre
