#include "Window.h"

#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

namespace lyre {

namespace {

std::function<void(QMenuBar*)>& mainMenuInstaller()
{
    static std::function<void(QMenuBar*)> installer;
    return installer;
}

// The top left of the next cascaded window; none until the first is placed.
std::optional<QPoint>& nextCascadePoint()
{
    static std::optional<QPoint> point;
    return point;
}

constexpr int cascadeStep = 22;

QString autosaveKey(const QString& name)
{
    return QStringLiteral("NSWindow Frame ") + name;
}

QRect availableGeometry(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

Window::Window(QWidget* parent) : QMainWindow(parent)
{
    autosaveTimer_.setSingleShot(true);
    autosaveTimer_.setInterval(500);
    connect(&autosaveTimer_, &QTimer::timeout, this, &Window::saveFrameUnderAutosaveName);
}

Window::~Window() = default;

void Window::setContentView(QWidget* view)
{
    setCentralWidget(view);
}

void Window::setAppearance(std::optional<Appearance> appearance)
{
    appearance_ = std::move(appearance);
    applyAppearance(this, appearance_);
}

void Window::center()
{
    const QRect available = availableGeometry(this);
    const QSize frame = frameGeometry().size();
    move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
    // The next cascaded window goes one step from this one.
    nextCascadePoint() = frameGeometry().topLeft() + QPoint(cascadeStep, cascadeStep);
    placed_ = true;
}

void Window::cascade()
{
    auto& next = nextCascadePoint();
    if (!next) {
        center();
        return;
    }
    const QRect available = availableGeometry(this);
    QPoint topLeft = *next;
    if (!available.contains(QRect(topLeft, frameGeometry().size())))
        topLeft = available.topLeft() + QPoint(cascadeStep, cascadeStep);
    move(topLeft); // a window's position is its frame's
    next = frameGeometry().topLeft() + QPoint(cascadeStep, cascadeStep);
    placed_ = true;
}

bool Window::setFrameAutosaveName(const QString& name)
{
    frameAutosaveName_ = name;
    if (name.isEmpty())
        return true;
    const auto stored = UserDefaults::standard().stringForKey(autosaveKey(name));
    if (stored && setFrameState(QByteArray::fromBase64(stored->toLatin1())))
        placed_ = true;
    return true;
}

bool Window::setFrameState(const QByteArray& state)
{
    if (state.isEmpty() || !restoreGeometry(state))
        return false;
    // Before the window is shown its frame's margins are not known: it is
    // fitted without them now, so that it is never made huge, and with them
    // once it shows.
    fitIntoAvailableScreen();
    fitWhenShown_ = true;
    placed_ = true;
    return true;
}

// A stored frame may come from a larger screen, or from a hostile file: the
// window is never larger than the screen's free area, nor outside it.
void Window::fitIntoAvailableScreen()
{
    const QRect available = availableGeometry(this);
    const QRect frame = frameGeometry();
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || available.contains(frame))
        return;
    const QSize margins = frame.size() - geometry().size();
    const QSize size = geometry().size().boundedTo(available.size() - margins).expandedTo(minimumSize());
    resize(size);
    const QSize outer = size + margins;
    const int x = std::clamp(frame.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width()));
    const int y = std::clamp(frame.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height()));
    move(x, y);
}

void Window::saveFrameUnderAutosaveName()
{
    if (frameAutosaveName_.isEmpty())
        return;
    UserDefaults::standard().setValue(QString::fromLatin1(saveGeometry().toBase64()), autosaveKey(frameAutosaveName_));
}

void Window::setLevel(Level level)
{
    level_ = level;
    const bool visible = isVisible();
    Qt::WindowFlags flags = windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::Window);
    flags |= level == Level::Floating ? (Qt::Tool | Qt::WindowStaysOnTopHint) : Qt::Window;
    setWindowFlags(flags);
    if (visible)
        show();
}

void Window::setKeepsNaturalHeight(bool keeps)
{
    keepsNaturalHeight_ = keeps;
    if (keeps) {
        fitNaturalHeight();
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// As tall as the layout's hint, never less than it needs: a minimum and a
// maximum the window manager is told of, so that it maximises in width only.
void Window::fitNaturalHeight()
{
    const int natural = std::max(sizeHint().height(), minimumSizeHint().height());
    if (natural > 0 && (minimumHeight() != natural || maximumHeight() != natural)) {
        heightRestated_ = false;
        setFixedHeight(natural);
    }
}

void Window::setMainMenuInstaller(std::function<void(QMenuBar*)> installer)
{
    mainMenuInstaller() = std::move(installer);
}

void Window::makeKeyAndOrderFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

bool Window::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The content's height has changed (a note shown, another tab in front).
    if (keepsNaturalHeight_ && event->type() == QEvent::LayoutRequest)
        fitNaturalHeight();
    return handled;
}

void Window::closeEvent(QCloseEvent* event)
{
    if (delegate_ && !delegate_->windowShouldClose(*this)) {
        event->ignore();
        return;
    }
    event->accept();
    saveFrameUnderAutosaveName();
    if (delegate_)
        delegate_->windowWillClose(*this);
    emit willClose();
}

void Window::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        heightRestated_ = false;
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool key = isActiveWindow();
    if (key == wasKey_)
        return;
    wasKey_ = key;
    if (key) {
        emit didBecomeKey();
        NotificationCenter::defaultCenter().post(didBecomeKeyNotification, this);
    } else {
        emit didResignKey();
        NotificationCenter::defaultCenter().post(didResignKeyNotification, this);
    }
}

void Window::showEvent(QShowEvent* event)
{
    if (!menuInstalled_ && showsMainMenu_ && level_ == Level::Normal && mainMenuInstaller()) {
        menuInstalled_ = true;
        mainMenuInstaller()(menuBar());
        // Now rather than at the next turn of the event loop, as Qt would:
        // the window's first size makes room for it.
        menuBar()->setVisible(true);
        if (keepsNaturalHeight_)
            fitNaturalHeight();
    }
    QMainWindow::showEvent(event);
    if (std::exchange(fitWhenShown_, false))
        fitIntoAvailableScreen();
}

void Window::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (autosaveTimer_.isActive()) {
        autosaveTimer_.stop();
        saveFrameUnderAutosaveName();
    }
}

void Window::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    frameMoved();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Window managers keep a maximised window within the height it was told
    // of. A platform that does not (Qt's offscreen one, some window managers)
    // is answered once per change of state with the natural height, which
    // ends its maximised state there; one that insists is left to it.
    if (keepsNaturalHeight_ && !heightRestated_ && event->size().height() != maximumHeight()
        && minimumHeight() == maximumHeight()) {
        heightRestated_ = true;
        QTimer::singleShot(0, this, [this] {
            if (keepsNaturalHeight_ && height() != maximumHeight())
                resize(width(), maximumHeight());
        });
    }
    frameMoved();
}

void Window::frameMoved()
{
    if (!isVisible())
        return;
    if (!frameAutosaveName_.isEmpty())
        autosaveTimer_.start();
    emit frameChanged();
}

} // namespace lyre
