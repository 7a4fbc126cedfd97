// Launching and quitting: the open panel after launch, the registered
// defaults, the feedback parameters, what happens when the last window
// closes, and quitting while an export runs.

#include "AudioExporter.h"
#include "EventLoop.h"
#include "LoopbackHttpServer.h"
#include "ShellTestSupport.h"
#include "WidgetTestMain.h"
#include "app/AppDelegate.h"
#include "app/Identifiers.h"
#include "core/Bundle.h"
#include "core/FileManager.h"
#include "core/UserDefaults.h"
#include "feedback/FeedbackDialog.h"
#include "feedback/FeedbackReport.h"
#include "ui/Application.h"
#include "ui/InstanceChannel.h"
#include "ui/Storyboard.h"
#include "update/Updater.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

using namespace lyre;
using namespace lyre::test;

namespace {

// Counts applicationWillTerminate calls, so a test can tell whether and how often the application
// ended, while still running the base delegate's termination work by forwarding to it.
class CountingDelegate : public AppDelegate {
public:
    // Stays 0 while the application lives; the tests that quit expect exactly 1, so a second
    // termination would also fail them.
    int terminations = 0;
    void applicationWillTerminate() override
    {
        ++terminations;
        AppDelegate::applicationWillTerminate();
    }
};

// Records the latest progress value and how many times the export reported its end. Progress
// starts at 0, so any value above 0 shows the export has really begun.
struct ExportProgress : AudioExporterDelegate {
    float progress = 0;
    int finished = 0;
    void audioExporterDidProgress(float value) override { progress = value; }
    // The error is ignored: a cancelled export and a finished one each add one, which lets the
    // quit test wait for the end however it came.
    void audioExporterDidFinish(AudioExporter&, std::optional<ExportError>) override { ++finished; }
};

// Launches with the delegate as the application's, as ApplicationMain does.
void launch(AppDelegate& delegate, const QList<Url>& files = {})
{
    // The delegate is set before finishLaunching, so the launch's own calls, such as offering the
    // open panel or opening the files, already reach it.
    Application::shared().setDelegate(&delegate);
    Application::shared().finishLaunching(files);
}

} // namespace

class LaunchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareShell(); }
    void cleanup() { resetShell(); }

    void withNoFileTheOpenPanelComesOnceHalfASecondAfterLaunch()
    {
        OpenPanelProbe panel;
        AppDelegate delegate;
        launch(delegate);
        // A quarter second is half the expected delay: the panel must not have come yet, and QTRY
        // then waits for it.
        QTest::qWait(250);
        QCOMPARE(panel.shown, 0);
        QTRY_COMPARE(panel.shown, 1);
        QVERIFY(panel.firstShownAfterMs >= 500);
        // A further second with the count still at 1 shows the panel is offered once, not
        // repeatedly.
        QTest::qWait(1000);
        QCOMPARE(panel.shown, 1);
    }

    void aFileFromTheLaunchGivesNoPanel()
    {
        OpenPanelProbe panel;
        AppDelegate delegate;
        // filesFromArguments gets a command line with the program name first; only the following
        // path becomes a document, and a launch with a file must never offer the panel.
        launch(delegate, filesFromArguments({QStringLiteral("lyre"), fixture(QStringLiteral("flac16.flac"))}));
        QCOMPARE(DocumentController::shared().documents().size(), 1);
        QTest::qWait(1000);
        QCOMPARE(panel.shown, 0);
    }

    // With a tray the application stays reachable there; without one it
    // quits, so that no process is left that nobody can reach.
    void closingTheLastWindow_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("with a tray") << true;
        QTest::newRow("without a tray") << false;
    }

    void closingTheLastWindow()
    {
        QFETCH(bool, tray);
        // The counting delegate is needed because the two cases differ only in whether termination
        // happens.
        CountingDelegate delegate;
        launch(delegate, {Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac")))});
        // The tray setting is made after the launch but before the last window closes, which is
        // when it decides between staying in the tray and quitting.
        Application::shared().setStatusAreaForTesting(tray);
        Window* window = windowOf(DocumentController::shared().documents().value(0));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // While a document window is open the status item stays hidden; it should appear only
        // after the last window has gone.
        QVERIFY(!Application::shared().isStatusItemVisible());
        window->close();
        QTRY_VERIFY(DocumentController::shared().documents().isEmpty());
        if (tray) {
            QTRY_VERIFY(Application::shared().isStatusItemVisible());
            // A short wait gives a late termination time to show up before asserting that none
            // happened.
            QTest::qWait(100);
            QCOMPARE(delegate.terminations, 0);
        } else {
            QTRY_COMPARE(delegate.terminations, 1);
        }
    }

    void cancellingThePanelWithoutATrayQuits()
    {
        // The probe answers nothing, which counts as a cancel; with no tray the application must
        // then quit, so terminations reaches 1.
        OpenPanelProbe panel; // answers nothing: cancelled
        CountingDelegate delegate;
        // The tray is switched off before launching so the cancel path ends the application
        // instead of leaving it in the tray.
        Application::shared().setStatusAreaForTesting(false);
        launch(delegate);
        QTRY_COMPARE(panel.shown, 1);
        QTRY_COMPARE(delegate.terminations, 1);
    }

    void theBundleRegistersEverySetting()
    {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
        AppDelegate::registerDefaults(Bundle::main(), defaults);
        QCOMPARE(defaults.stringForKey(UserDefaultKeys::appearance), QStringLiteral("NSAppearanceNameVibrantDark"));
        QCOMPARE(defaults.objectForKey(UserDefaultKeys::centerNewWindows), QVariant(false));
        QCOMPARE(defaults.objectForKey(UserDefaultKeys::addToItunes), QVariant(true));
        QCOMPARE(defaults.objectForKey(QString::fromLatin1(Updater::automaticallyChecksKey)), QVariant(true));
        // 86400 seconds is one day; toLongLong compares the number whatever numeric type the store
        // kept it as.
        QCOMPARE(defaults.objectForKey(QString::fromLatin1(Updater::checkIntervalKey)).toLongLong(), 86400);
    }

    void aStoredSettingWinsOverTheRegisteredOneOnEveryStart()
    {
        QTemporaryDir folder;
        const QString store = folder.filePath(QStringLiteral("settings.json"));
        {
            UserDefaults defaults(store);
            AppDelegate::registerDefaults(Bundle::main(), defaults);
            defaults.setValue(QStringLiteral("NSAppearanceNameVibrantLight"), UserDefaultKeys::appearance);
            QCOMPARE(defaults.stringForKey(UserDefaultKeys::appearance), QStringLiteral("NSAppearanceNameVibrantLight"));
        }
        // A later start: a new store on the same file, registering again.
        UserDefaults later(store);
        AppDelegate::registerDefaults(Bundle::main(), later);
        QCOMPARE(later.stringForKey(UserDefaultKeys::appearance), QStringLiteral("NSAppearanceNameVibrantLight"));
        // Removing the stored value shows the registered default again, so registering puts
        // defaults beneath stored values and never overwrites them.
        later.removeObjectForKey(UserDefaultKeys::appearance);
        QCOMPARE(later.stringForKey(UserDefaultKeys::appearance), QStringLiteral("NSAppearanceNameVibrantDark"));
    }

    void defaultsThatAreNoDictionaryRegisterNothingAndLaunchingGoesOn_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // A well-formed property list whose root is an array, and a file that is no property list
        // at all; neither may register anything.
        QTest::newRow("array root") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>probe</key><string>x</string></dict>"
            "</array></plist>");
        QTest::newRow("not a property list") << QByteArray("probe = x\n");
    }

    void defaultsThatAreNoDictionaryRegisterNothingAndLaunchingGoesOn()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir bundleFolder;
        QFile file(bundleFolder.filePath(QStringLiteral("Defaults.plist")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        UserDefaults defaults(bundleFolder.filePath(QStringLiteral("settings.json")));
        // The bundle is built on the temporary folder, so registerDefaults reads the
        // Defaults.plist just written there.
        AppDelegate::registerDefaults(Bundle(bundleFolder.path()), defaults);
        QVERIFY(!defaults.objectForKey(QStringLiteral("probe")).isValid());

        // The launch that follows must still offer the panel: bad defaults stop nothing.
        OpenPanelProbe panel;
        AppDelegate delegate;
        launch(delegate);
        QTRY_COMPARE(panel.shown, 1);
    }

    void aFeedbackReportCarriesTheBundlesIdentity()
    {
        AppDelegate delegate;
        // Compared as a whole map, so any extra or missing parameter fails the test.
        const QVariantMap expected{
            {QStringLiteral("identifier"), QStringLiteral("org.veldtwick.lyre")},
            {QStringLiteral("application"), QStringLiteral("Lyre")},
            {QStringLiteral("version"), QStringLiteral("1.0")},
        };
        QCOMPARE(delegate.customParametersForFeedback(), expected);
    }

    // The menus come with the delegate from the storyboard's application
    // scene; the windows of other scenes are reached by identifier.
    void theMenusOfEveryWindow()
    {
        // The scene object itself is the delegate, as the qobject_cast shows; the unique_ptr keeps
        // it, and the menus that come with it, alive until the test returns.
        std::unique_ptr<QObject> scene = Storyboard::main().instantiateControllerWithIdentifier(QStringLiteral("Application"));
        auto* delegate = qobject_cast<AppDelegate*>(scene.get());
        QVERIFY(delegate);
        launch(*delegate, {Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac")))});
        Window* window = windowOf(DocumentController::shared().documents().value(0));
        QVERIFY(QTest::qWaitForWindowActive(window));

        const QHash<QString, QAction*> items = menuItems(window);
        QStringList menus;
        for (QAction* menu : window->menuBar()->actions())
            menus.append(menu->text());
        // Exactly these three top-level menus, in this order.
        QCOMPARE(menus, (QStringList{QStringLiteral("Lyre"), QStringLiteral("File"), QStringLiteral("Window")}));
        for (const char* text : {"About Lyre", "Preferences…", "Check for Updates…", "Send Feedback…", "Quit", "Open…",
                                 "Open Recent", "Close", "Inspector"})
            QVERIFY2(items.contains(QString::fromUtf8(text)), text);
        // Quit and Open must use the platform's own key bindings, whatever platform the test runs
        // on.
        QCOMPARE(items.value(QStringLiteral("Quit"))->shortcuts(), QKeySequence::keyBindings(QKeySequence::Quit));
        QCOMPARE(items.value(QStringLiteral("Open…"))->shortcuts(), QKeySequence::keyBindings(QKeySequence::Open));
        // Inspector is enabled exactly when the storyboard holds its window controller.
        QCOMPARE(items.value(QStringLiteral("Inspector"))->isEnabled(),
                 Storyboard::main().containsControllerWithIdentifier(QStringLiteral("Inspector Window Controller")));

        QVERIFY(items.value(QStringLiteral("About Lyre"))->isEnabled());
        items.value(QStringLiteral("About Lyre"))->trigger();
        // Showing the About scene after the menu item fired must give a visible About window.
        WindowController* about = Application::shared().showStoryboardWindow(QStringLiteral("About Window Controller"));
        QVERIFY(about && about->window()->isVisible());
        about->close();

        // Close, from the keyboard, closes the active window and its document.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(DocumentController::shared().documents().isEmpty());
        // The main menu is cleared before the scene that provides the menus is destroyed at the
        // end of the test.
        Application::shared().setMainMenu({});
    }

    // Check for Updates… asks the updater for a check whose every outcome is
    // shown (the network here is a proxy on this machine that nobody runs, so
    // the check fails at once); Send Feedback… opens the reporter's dialog
    // with the delegate's parameters.
    void theMenuActionsCheckForUpdatesAndSendFeedback()
    {
        std::unique_ptr<QObject> scene = Storyboard::main().instantiateControllerWithIdentifier(QStringLiteral("Application"));
        auto* delegate = qobject_cast<AppDelegate*>(scene.get());
        QVERIFY(delegate);
        launch(*delegate, {Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac")))});
        const QHash<QString, QAction*> items = menuItems(windowOf(DocumentController::shared().documents().value(0)));

        // The proxy points at a port that refuses connections, so the update check fails at once
        // instead of reaching the network.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), LoopbackHttpServer::refusingPort()));
        QVERIFY(!Updater::shared().isChecking());
        items.value(QStringLiteral("Check for Updates…"))->trigger();
        // The check counts as running as soon as the menu item returns; its failure box comes
        // later, so QTRY waits for it.
        QVERIFY(Updater::shared().isChecking());
        QTRY_VERIFY(visibleMessageBox());
        QCOMPARE(visibleMessageBox()->text(), QStringLiteral("Lyre couldn't check for updates."));
        visibleMessageBox()->close();
        // The proxy is restored so that later network use in the run isn't refused.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

        items.value(QStringLiteral("Send Feedback…"))->trigger();
        FeedbackReporter& reporter = FeedbackReporter::shared();
        // The reporter must use the scene's delegate, the one that supplies the feedback
        // parameters.
        QCOMPARE(reporter.delegate(), delegate);
        QVERIFY(reporter.dialog() && reporter.dialog()->isVisible());
        QCOMPARE(reporter.dialog()->report().parameters, delegate->customParametersForFeedback());
        reporter.dialog()->close();
        // This test opened a file and doesn't close its window, so the documents are closed here
        // before cleanup.
        closeAllDocuments();
        Application::shared().setMainMenu({});
    }

    void quittingDuringAnExportLeavesNoPartialFile()
    {
        AppDelegate delegate;
        launch(delegate, {Url::fileURLWithPath(shellFixture(QStringLiteral("ten-minutes.flac")))});
        auto exporter = AudioExporter::create(Url::fileURLWithPath(shellFixture(QStringLiteral("ten-minutes.flac"))), 0,
                                              0x61616320 /* 'aac ' */);
        auto progress = std::make_shared<ExportProgress>();
        exporter->setDelegate(progress);
        const QString output = exporter->outputPath();
        exporter->exportAudio();
        exporter.reset(); // it lives through its export
        // Progress above 0 together with an existing output file means a partial file is on disk
        // when the quit comes.
        QTRY_VERIFY(progress->progress > 0);
        QVERIFY(QFile::exists(output));
        QCOMPARE(progress->finished, 0); // still running

        // The file is checked right after this call returns, so the partial output and any other
        // file in its folder must already be removed by then.
        Application::shared().terminateWithoutAsking(); // as a signal quits
        QVERIFY(!QFile::exists(output));
        QVERIFY(QDir(QFileInfo(output).absolutePath()).entryList(QDir::Files).isEmpty());
        // The finish callback still arrives, exactly once, but only after the termination, which
        // is why QTRY waits for it.
        QTRY_COMPARE(progress->finished, 1);
    }
};

LYRE_WIDGET_TEST_MAIN(LaunchTest)
#include "LaunchTest.moc"
