// Where the controls of a document window lie, for the end-to-end run that
// clicks them from outside with xdotool. It opens the same file in a window
// of the same size on the same X display, with the same scenes, menus and
// style as the application, and prints one line per control:
//
//   NAME X Y WIDTH HEIGHT        (relative to the window's top-left corner)
//
// for the player tab, the export tab, the items of the application menu and
// the Window menu, the format chooser with the items of its pop-up, and the
// tabs of the Preferences window (relative to that window's corner).
// Usage: lyre-e2e-probe FILE
// WIDTH HEIGHT. It changes nothing of the application: it is only a second
// program made of the same parts.

#include "app/AppDelegate.h"
#include "app/Document.h"
#include "ExportPopupViewController.h"
#include "PlayerViewController.h"
#include "ui/Application.h"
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
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <vector>

using namespace lyre;

namespace {

Window* shown = nullptr;

// Relative to the document window, or to the given one.
void print(const char* name, QWidget* widget, QRect rect, QWidget* window = nullptr)
{
    const QWidget* corner = window ? window : shown;
    const QPoint origin = widget->mapToGlobal(rect.topLeft()) - corner->mapToGlobal(QPoint(0, 0));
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

// Opens the menu as a click on the menu bar does and prints the items named.
bool printMenu(QAction* title, const std::vector<std::pair<const char*, const char*>>& items)
{
    QMenuBar* bar = shown->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    if (!waitFor([menu] { return menu->isVisible(); }))
        return false;
    for (QAction* item : menu->actions())
        for (const auto& [text, name] : items)
            if (item->text() == QString::fromUtf8(text))
                print(name, menu, menu->actionGeometry(item));
    menu->close();
    return true;
}

// As the application ends.
int finish(int status)
{
    tearDownApplication();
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

    // The menus, opened as a click on the menu bar opens them.
    QMenuBar* bar = shown->menuBar();
    QAction* application = bar->actions().value(0);
    QAction* windowMenu = bar->actions().value(2);
    print("applicationMenu", bar, bar->actionGeometry(application));
    print("windowMenu", bar, bar->actionGeometry(windowMenu));
    if (!printMenu(application, {{"Quit", "quitItem"}, {"About Lyre", "aboutItem"}, {"Preferences…", "preferencesItem"},
                                 {"Send Feedback…", "feedbackItem"}}))
        return failed("the application menu did not open");
    if (!printMenu(windowMenu, {{"Inspector", "inspectorItem"}}))
        return failed("the Window menu did not open");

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
    formats->hidePopup();

    // The Preferences window's tabs.
    WindowController* preferences = Application::shared().showStoryboardWindow(QStringLiteral("Preferences Window Controller"));
    if (!preferences || !QTest::qWaitForWindowExposed(preferences->window()))
        return failed("the Preferences window was not shown");
    auto* paneTabs = preferences->window()->findChild<QTabWidget*>();
    if (!paneTabs)
        return failed("the Preferences window has no tabs");
    print("preferencesGeneralTab", paneTabs->tabBar(), paneTabs->tabBar()->tabRect(0), preferences->window());
    print("preferencesUpdatesTab", paneTabs->tabBar(), paneTabs->tabBar()->tabRect(1), preferences->window());
    std::fflush(stdout);
    return finish(0);
}
