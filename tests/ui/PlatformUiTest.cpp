// The controllers, windows and storyboards of platform/ui, driven as the
// views drive them, with real events on the offscreen platform.

#include "WidgetTestMain.h"
#include "core/Error.h"
#include "core/UserDefaults.h"
#include "ui/Appearance.h"
#include "ui/DocumentBase.h"
#include "ui/InstanceChannel.h"
#include "ui/Storyboard.h"
#include "ui/TabViewController.h"
#include "ui/Window.h"
#include "ui/WindowController.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace lyre;

namespace {

// Counts what the platform tells it.
class Probe : public ViewController {
public:
    // Counters bumped by the overrides below, so each test can compare how often the platform
    // called each hook with the count it expects.
    int loads = 0, didLoads = 0, appearances = 0;
    QPushButton* button = nullptr;
    // Called when the button is clicked; the lambda in loadView checks it first, so an empty
    // action makes a click do nothing.
    std::function<void()> action;

    // Counts the call, builds a widget with a single "Go" button and hands it to setView. The
    // button pointer lives only as long as that widget does.
    void loadView() override
    {
        ++loads;
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        button = new QPushButton(QStringLiteral("Go"));
        layout->addWidget(button);
        // Using this as the context object ties the connection to the controller's lifetime, so a
        // click after the controller is gone reaches no lambda.
        connect(button, &QPushButton::clicked, this, [this] {
            if (action)
                action();
        });
        setView(view);
    }
    void viewDidLoad() override { ++didLoads; }
    void viewWillAppear() override { ++appearances; }
};

class ProbeWindowController : public WindowController {
public:
    int didLoads = 0;
    bool contentInPlaceAtLoad = false;
    // Records whether the window's content view is already the content controller's view when this
    // hook runs. The storyboard test uses this to check that the content is in place before the
    // window counts as loaded.
    void windowDidLoad() override
    {
        ++didLoads;
        contentInPlaceAtLoad = window()->contentView() == contentViewController()->view();
    }
};

// Registers the scene "Window" in the storyboard "Test". Its factory builds a
// ProbeWindowController with a Probe as content, which is what the storyboard test relies on when
// it casts the result.
LYRE_STORYBOARD_SCENE("Test", "Window", [](const Storyboard&) {
    auto controller = std::make_unique<ProbeWindowController>();
    controller->setContentViewController(std::make_unique<Probe>());
    return controller;
})

class Note final : public DocumentBase {
public:
    // Reads nothing; Note exists only so that presentError can be called on a concrete
    // DocumentBase.
    void readFromURL(const Url&, const QString&) override {}
};

} // namespace

class PlatformUiTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and closes any top-level widget left open, such as a popover
    // or a message box. This way each test starts with no windows.
    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->close();
    }

    // Asks view() twice: the first call loads the view and the second returns the same widget, so
    // loads and didLoads each stay at 1. Each show after a hide counts one more appearance, which
    // makes 2 here. Deleting the widget directly must leave the controller reporting that no view
    // is loaded.
    void aViewLoadsOnceAndIsToldEachTimeItAppears()
    {
        // The probe lives on the stack, so its view is loaded only by the view() call below, not
        // by construction.
        Probe probe;
        QVERIFY(!probe.isViewLoaded());
        QWidget* view = probe.view();
        QCOMPARE(probe.view(), view);
        QCOMPARE(probe.loads, 1);
        QCOMPARE(probe.didLoads, 1);
        view->show();
        view->hide();
        view->show();
        QCOMPARE(probe.appearances, 2);
        delete view; // the controller notices that its view has gone
        QVERIFY(!probe.isViewLoaded());
    }

    void aTabLoadsItsViewWhenItFirstComesToTheFront()
    {
        TabViewController tabs;
        tabs.setTabStyle(TabViewController::TabStyle::Hidden);
        auto first = std::make_unique<Probe>();
        auto second = std::make_unique<Probe>();
        Probe* one = first.get();
        Probe* two = second.get();
        // Ownership of both probes passes to the tab controller; one and two stay as raw pointers
        // for checking them afterwards.
        tabs.addTabViewItem(std::move(first));
        tabs.addTabViewItem(std::move(second));
        QCOMPARE(tabs.tabViewItems().size(), std::size_t(2));
        QCOMPARE(tabs.tabViewItems()[1].viewController, two);
        QCOMPARE(two->parentViewController(), &tabs);

        Window window;
        window.setContentView(tabs.view());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Showing the window loads only the selected first tab; the second tab stays unloaded
        // until it is selected.
        QVERIFY(one->isViewLoaded());
        QVERIFY(!two->isViewLoaded());
        QCOMPARE(one->appearances, 1);

        // The spy counts selection changes. Selecting index 1 loads the second tab, shows its view
        // and emits exactly once. Switching away and back then adds one appearance to each tab
        // without a second load.
        QSignalSpy selected(&tabs, &TabViewController::selectedTabViewItemIndexChanged);
        tabs.setSelectedTabViewItemIndex(1);
        QVERIFY(two->isViewLoaded());
        QVERIFY(two->view()->isVisible());
        QCOMPARE(two->appearances, 1);
        QCOMPARE(selected.count(), 1);
        tabs.setSelectedTabViewItemIndex(0);
        tabs.setSelectedTabViewItemIndex(1);
        QCOMPARE(two->appearances, 2);
        QCOMPARE(one->appearances, 2);
        QCOMPARE(two->loads, 1);
    }

    // Both ways a popover ends: its controller dismisses itself from its own
    // button, or the user presses Escape in it.
    void aPopoverAndItsControllerGoWhenDismissed_data()
    {
        // false clicks the popover's own button, whose action dismisses its controller; true sends
        // Escape to the popover window.
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("dismissed by its own action") << false;
        QTest::newRow("closed with Escape") << true;
    }

    void aPopoverAndItsControllerGoWhenDismissed()
    {
        QFETCH(bool, byEscape);
        Window window;
        Probe presenter;
        window.setContentView(presenter.view());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto chooser = std::make_unique<Probe>();
        // The QPointer turns null once the controller is deleted, which the final check waits for;
        // the action's lambda uses it after chooser has been moved away.
        QPointer<Probe> presented = chooser.get();
        chooser->action = [&] { presented->dismissViewController(presented); };
        // The global point at the middle of the button's bottom edge. For example, a button 80
        // wide and 30 high gives its local point (40, 30), which is then mapped to the screen.
        const QPoint anchorBottom =
            presenter.button->mapToGlobal(QPoint(presenter.button->width() / 2, presenter.button->height()));
        presenter.presentViewControllerAsPopover(std::move(chooser), presenter.button);
        QCOMPARE(presented->presentingViewController(), &presenter);
        QCOMPARE(presenter.presentedViewControllers().size(), 1);
        // The top-level window that holds the presented view. It must be a window separate from
        // the presenter's, tracked by a QPointer so its deletion can be observed.
        QPointer<QWidget> popover = presented->view()->window();
        QVERIFY(popover != &window);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        // Just below the anchor, centred on it (the offscreen platform adds a margin of its own).
        QVERIFY(std::abs(popover->geometry().top() - anchorBottom.y()) <= 3);
        QVERIFY(std::abs(popover->geometry().center().x() - anchorBottom.x()) <= 3);

        if (byEscape)
            QTest::keyClick(popover, Qt::Key_Escape);
        else
            QTest::mouseClick(presented->button, Qt::LeftButton);
        // The presenter drops the popover from its list at once, while the controller and its
        // window are deleted later; QTRY_VERIFY spins the event loop until both pointers are null.
        QVERIFY(presenter.presentedViewControllers().isEmpty());
        QTRY_VERIFY(presented.isNull());
        QTRY_VERIFY(popover.isNull());
    }

    void aStoryboardSceneComesWithItsWindowLoaded()
    {
        const Storyboard storyboard = Storyboard::storyboardWithName(QStringLiteral("Test"));
        QVERIFY(storyboard.containsControllerWithIdentifier(QStringLiteral("Window")));
        // An unknown identifier is neither reported as contained nor instantiated, and a
        // storyboard of another name does not see this file's "Window" scene.
        QVERIFY(!storyboard.containsControllerWithIdentifier(QStringLiteral("Nothing")));
        QVERIFY(!storyboard.instantiateControllerWithIdentifier(QStringLiteral("Nothing")));
        QVERIFY(!Storyboard::storyboardWithName(QStringLiteral("Other")).containsControllerWithIdentifier(QStringLiteral("Window")));

        auto controller = storyboard.instantiate<WindowController>(QStringLiteral("Window"));
        QVERIFY(controller);
        // The static_cast holds only because the registered factory above builds a
        // ProbeWindowController.
        auto* probe = static_cast<ProbeWindowController*>(controller.get());
        QCOMPARE(probe->didLoads, 1);
        QVERIFY(probe->contentInPlaceAtLoad);
        QCOMPARE(controller->window()->windowController(), controller.get());
        // Asking for window() again does not run windowDidLoad a second time.
        QCOMPARE(probe->didLoads, 1);
        // The scene builds a WindowController, so asking for it as a TabViewController yields
        // nothing.
        QVERIFY(!storyboard.instantiate<TabViewController>(QStringLiteral("Window")));
    }

    void windowsCascadeFromTheFirstOneInTheMiddle()
    {
        WindowController first, second, centred, after;
        // All four get the same size before showing, so their positions can be compared offset by
        // offset.
        for (WindowController* controller : {&first, &second, &centred, &after})
            controller->window()->resize(300, 120);
        first.showWindow();
        second.showWindow();
        const QPoint middle = first.window()->screen()->availableGeometry().center();
        // The first window shown is centred on the screen's available area within 2 pixels. The
        // next one is placed 22 pixels right and 22 down from it.
        QVERIFY((first.window()->frameGeometry().center() - middle).manhattanLength() <= 2);
        QCOMPARE(second.window()->pos(), first.window()->pos() + QPoint(22, 22));

        // A centred window is not cascaded, and the next one steps on from it.
        centred.window()->center();
        centred.showWindow();
        after.showWindow();
        QVERIFY((centred.window()->frameGeometry().center() - middle).manhattanLength() <= 2);
        QCOMPARE(after.window()->pos(), centred.window()->pos() + QPoint(22, 22));
    }

    void aFrameKeptUnderItsNameComesBack()
    {
        // The defaults key is the autosave name with "NSWindow Frame " in front. It is removed
        // before and after, so the test neither depends on nor leaves a stored frame.
        const QString key = QStringLiteral("NSWindow Frame Probe Window");
        UserDefaults::standard().removeObjectForKey(key);
        const QRect frame(40, 50, 321, 123);
        {
            Window window;
            window.setFrameAutosaveName(QStringLiteral("Probe Window"));
            window.show();
            window.setGeometry(frame);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.close();
        }
        Window again;
        again.setFrameAutosaveName(QStringLiteral("Probe Window"));
        // The second window takes the stored frame as soon as its name is set, before it is ever
        // shown.
        QVERIFY(again.hasBeenPlaced());
        QCOMPARE(again.geometry(), frame);
        UserDefaults::standard().removeObjectForKey(key);
    }

    void appearancesByName()
    {
        // Lookup by name is exact and case-sensitive. The Aqua name, a lowercased name and an
        // empty optional all give no appearance.
        QVERIFY(Appearance::named(QStringLiteral("NSAppearanceNameVibrantDark"))->isDark());
        QVERIFY(!Appearance::named(QStringLiteral("NSAppearanceNameVibrantLight"))->isDark());
        QVERIFY(!Appearance::named(QStringLiteral("NSAppearanceNameAqua")));
        QVERIFY(!Appearance::named(QStringLiteral("nsappearancenamevibrantdark")));
        QVERIFY(!Appearance::named(std::optional<QString>()));

        Window window;
        auto* label = new QWidget;
        window.setContentView(label);
        // Taken before any appearance is set, so the check at the end can show that clearing the
        // appearance restores the application's colour.
        const QColor applicationWindow = QApplication::palette().color(QPalette::Window);
        window.setAppearance(Appearance::named(Appearance::nameVibrantDark));
        // The content widget inherits the dark appearance's palette, whose window colour differs
        // from the application's.
        const QColor dark = label->palette().color(QPalette::Window);
        QCOMPARE(dark, Appearance::named(Appearance::nameVibrantDark)->palette().color(QPalette::Window));
        QVERIFY(dark != applicationWindow);
        window.setAppearance(std::nullopt);
        QCOMPARE(label->palette().color(QPalette::Window), applicationWindow);
    }

    void anErrorIsPresentedAsASheetWithItsSuggestion()
    {
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Note note;
        // The error's message ends up as the box's informative text. The box's main text is a
        // fixed general line, and the box is window-modal, so it is shown as a sheet on this
        // window.
        note.presentError(Error::make(QStringLiteral("No space left on device")), &window);
        auto* box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->informativeText(), QStringLiteral("No space left on device"));
        QCOMPARE(box->text(), QStringLiteral("The operation couldn’t be completed."));
        // Closed here so that no box outlives the test.
        box->close();
    }

    // What the file manager and a shell hand over: paths (relative ones to
    // the current folder) and file: URLs.
    void theFilesOfACommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("paths");
        const QString here = QDir::currentPath();
        QTest::newRow("absolute") << QStringList{"/music/a b.flac"} << QStringList{"/music/a b.flac"};
        QTest::newRow("relative") << QStringList{"song.mp3"} << QStringList{here + "/song.mp3"};
        QTest::newRow("a file URL") << QStringList{"file:///music/a%20b.flac"} << QStringList{"/music/a b.flac"};
        // Empty arguments are skipped and the rest keep their order.
        QTest::newRow("empty and several") << QStringList{"", "/a.flac", "/b.ogg"} << QStringList{"/a.flac", "/b.ogg"};
        // A file URL that decodes to a NUL character is dropped, while the next argument is still
        // taken.
        QTest::newRow("a file URL holding NUL") << QStringList{"file:///music/a%00.txt", "/b.ogg"} << QStringList{"/b.ogg"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    void theFilesOfACommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, paths);
        QStringList given;
        // "lyre" stands in the place of the program's own name and is never returned as a file;
        // the "none" row checks this by expecting an empty list.
        for (const Url& url : filesFromArguments(QStringList{QStringLiteral("lyre")} + arguments))
            given.append(url.path());
        QCOMPARE(given, paths);
    }
};

LYRE_WIDGET_TEST_MAIN(PlatformUiTest)
#include "PlatformUiTest.moc"
