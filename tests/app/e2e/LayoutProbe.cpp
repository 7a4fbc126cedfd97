// Where the controls of a document window lie, for the end-to-end run that
// clicks them from outside with xdotool. It opens the same file in a window
// of the same size on the same X display, with the same scenes, menus and
// style as the application, and prints one line per control:
//
//   NAME X Y WIDTH HEIGHT        (relative to the window's top-left corner)
//
// for the player tab, the export tab, the application menu's Quit, and the
// format chooser with the items of its pop-up. Usage: lyre-e2e-probe FILE
// WIDTH HEIGHT. It changes nothing of the application: it is only a second
// program made of the same parts.

#include "app/AppDelegate.h"
#include "app/Document.h"
#include "ExportPopupViewController.h"
#include "PlayerViewController.h"
#include "ui/DocumentController.h"
#include "ui/Storyboard.h"
#include "ui/TabViewController.h"
#include "ui/Window.h"
#include "ui/WindowController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>

using namespace lyre;

namespace {

Window* shown = nullptr;

void print(const char* name, QWidget* widget, QRect rect)
{
    const QPoint origin = widget->mapToGlobal(rect.topLeft()) - shown->mapToGlobal(QPoint(0, 0));
    std::printf("%s %d %d %d %d\n", name, origin.x(), origin.y(), rect.width(), rect.height());
}

void print(const char* name, QWidget* widget)
{
    if (!widget) {
        std::fprintf(stderr, "no %s in the scene\n", name);
        std::exit(1);
    }
    print(name, widget, widget->rect());
}

template <typename T = QWidget>
T* named(QWidget* root, const char* name)
{
    return root->findChild<T*>(QLatin1String(name));
}

bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

// As the application ends: the documents go while the event loop's objects
// are still in place.
int finish(int status)
{
    DocumentController::shared().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}

int failed(const char* what)
{
    std::fprintf(stderr, "lyre-e2e-probe: %s\n", what);
    return finish(1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: lyre-e2e-probe FILE WIDTH HEIGHT\n");
        return 2;
    }
    AppDelegate::initialize();
    const auto scene = Storyboard::main().instantiateControllerWithIdentifier(QStringLiteral("Application"));
    auto* document = qobject_cast<Document*>(DocumentController::shared().openDocumentWithContentsOfURL(
        Url::fileURLWithPath(QString::fromLocal8Bit(argv[1])), true, DocumentController::Errors::Ignore));
    if (!document || document->windowControllers().isEmpty())
        return failed("the file did not open");
    WindowController* controller = document->windowControllers().first();
    shown = controller->window();
    shown->resize(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt());
    if (!QTest::qWaitForWindowExposed(shown))
        return failed("the window was not shown");
    auto* tabs = qobject_cast<TabViewController*>(controller->contentViewController());
    auto* playerView = qobject_cast<PlayerViewController*>(tabs->tabViewItems()[0].viewController);
    QWidget* player = playerView->view();

    print("playerView", player);
    for (const char* name : {"playPauseButton", "rewindButton", "skipBackButton", "timeSlider", "timeElapsedLabel",
                             "timeRemainingLabel", "volumeSlider", "loopButton", "exportButton"})
        print(name, named(player, name));

    // The application menu, opened as a click on the menu bar opens it.
    QMenuBar* bar = shown->menuBar();
    QAction* application = bar->actions().value(0);
    print("applicationMenu", bar, bar->actionGeometry(application));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(application).center());
    QMenu* menu = application->menu();
    if (!waitFor([menu] { return menu->isVisible(); }))
        return failed("the application menu did not open");
    for (QAction* item : menu->actions())
        if (item->text() == QLatin1String("Quit"))
            print("quitItem", menu, menu->actionGeometry(item));
    menu->close();

    tabs->setSelectedTabViewItemIndex(1);
    QWidget* exportView = tabs->tabViewItems()[1].viewController->view();
    for (const char* name : {"actionButton", "revealButton", "statusLabel"})
        print(name, named(exportView, name));
    tabs->setSelectedTabViewItemIndex(0);

    // The chooser, as the Export… button presents it, and its pop-up open.
    QTest::mouseClick(named<QPushButton>(player, "exportButton"), Qt::LeftButton);
    if (!waitFor([playerView] { return !playerView->presentedViewControllers().isEmpty(); }))
        return failed("the Export… button presented no chooser");
    QWidget* chooser = playerView->presentedViewControllers().first()->view();
    if (!waitFor([chooser] { return chooser->isVisible(); }))
        return failed("the chooser was not shown");
    auto* formats = named<QComboBox>(chooser, "exportFormatPopup");
    print("exportFormatPopup", formats);
    print("chooserExportButton", named(chooser, "exportButton"));
    formats->showPopup();
    QAbstractItemView* list = formats->view();
    if (!waitFor([list] { return list->isVisible(); }))
        return failed("the formats' list did not open");
    for (int row = 0; row < formats->count(); ++row)
        print(qPrintable(QStringLiteral("formatItem%1").arg(row)), list->viewport(),
              list->visualRect(list->model()->index(row, 0)));
    std::fflush(stdout);
    return finish(0);
}
