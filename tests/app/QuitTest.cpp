// Quitting, closing and minimising lose nothing: a minimised window comes
// back as it was, an export outlives its window (and the library still gets
// its file), the user's Quit asks before it stops running exports, a launch
// with files never offers the open panel, and the end of the run leaves no
// widget for the QApplication's own teardown.

#include "LoopbackHttpServer.h"
#include "StressSupport.h"
#include "WidgetTestMain.h"

#include "AudioExporter.h"
#include "MediaProbe.h"
#include "app/AppDelegate.h"
#include "feedback/FeedbackDialog.h"
#include "library/LibraryWorkspace.h"
#include "library/MusicLibrary.h"
#include "ui/ProgressIndicator.h"
#include "ui/Storyboard.h"

#include <QMenuBar>
#include <QNetworkProxy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace lyre;
using namespace lyre::test;

namespace {

constexpr int TenMinutesFrames = 600 * 44100;

QString libraryFolder() { return UserDatabase::homeDirectory() + QStringLiteral("/Library"); }

class SilentLibraryWorkspace final : public LibraryWorkspace {
public:
    void activate() override {}
    void revealTrack(qint64, const QString&) override {}
};

// The files of the library's tracks, each once.
QStringList libraryLocations()
{
    QStringList locations;
    if (!QFileInfo::exists(libraryFolder()))
        return locations;
    auto library = MusicLibrary::open(libraryFolder());
    for (qint64 source : library->sourceIds())
        for (qint64 playlist : library->playlistIds(source))
            for (qint64 track : library->trackIds(playlist))
                if (const QString file = library->trackLocation(track).toUrl().toLocalFile(); !locations.contains(file))
                    locations << file;
    return locations;
}

QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title)
            return button;
    return nullptr;
}

// What the export tab shows.
struct ExportTabState {
    QString status;
    double bar = -1;
    QString action;
    bool revealEnabled = false;

    static ExportTabState of(const DocumentWindow& w)
    {
        return {w.exportStatus(), w.exporting<ProgressIndicator>("progressIndicator")->doubleValue(),
                w.exporting("actionButton")->text(), w.exporting("revealButton")->isEnabled()};
    }
    bool operator==(const ExportTabState&) const = default;
};

char* toString(const ExportTabState& state)
{
    return QTest::toString(QStringLiteral("status \"%1\", bar %2, button \"%3\", reveal %4")
                               .arg(state.status)
                               .arg(state.bar)
                               .arg(state.action, state.revealEnabled ? QStringLiteral("on") : QStringLiteral("off")));
}

} // namespace

class QuitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QObject> applicationScene_; // the delegate and the menus of every window

    AppDelegate* delegate() const { return qobject_cast<AppDelegate*>(applicationScene_.get()); }

    DocumentWindow launch(const QString& path)
    {
        Application::shared().setDelegate(delegate());
        Application::shared().finishLaunching({Url::fileURLWithPath(path)});
        DocumentWindow w(qobject_cast<Document*>(DocumentController::shared().documentForURL(Url::fileURLWithPath(path))));
        if (!w.window || !QTest::qWaitForWindowExposed(w.window))
            w.playerView = nullptr;
        return w;
    }

    // The export runs, and its window is in front again once the chooser has gone.
    static bool exporting(const DocumentWindow& w)
    {
        if (!spinUntil([&] { return w.exportStatus().startsWith(QLatin1String("Exporting (")); }, 60000))
            return false;
        w.window->activateWindow();
        return QTest::qWaitForWindowActive(w.window);
    }

private slots:
    void initTestCase()
    {
        prepareShell();
        QVERIFY(QFileInfo::exists(shellFixture(QStringLiteral("ten-minutes.flac"))));
        applicationScene_ = Storyboard::main().instantiateControllerWithIdentifier(QStringLiteral("Application"));
        QVERIFY(delegate());
        Workspace::setShared(std::make_shared<SilentWorkspace>());
        LibraryWorkspace::setShared(std::make_shared<SilentLibraryWorkspace>());
    }

    void cleanupTestCase()
    {
        Workspace::setShared(nullptr);
        LibraryWorkspace::setShared(nullptr);
    }

    void init()
    {
        QDir(musicFolder()).removeRecursively();
        QDir(libraryFolder()).removeRecursively();
        MusicLibrary::setLocationForTesting(libraryFolder());
        UserDefaults::standard().setValue(true, UserDefaultKeys::addToItunes);
    }

    void cleanup()
    {
        QVERIFY(spinUntil([] { return !AudioExporter::hasRunningExports(); }, 120000));
        resetShell();
        MusicLibrary::setLocationForTesting({});
    }

    // Qt shows a restored window's views again, spontaneously: the export
    // tab's appearing steps must not run over what it shows.
    void aMinimisedWindowComesBackWithItsExportTabAsItWas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("finished");
        QTest::newRow("after a finished export") << fixture(QStringLiteral("flac16.flac")) << true;
        QTest::newRow("during an export") << shellFixture(QStringLiteral("ten-minutes.flac")) << false;
    }

    void aMinimisedWindowComesBackWithItsExportTabAsItWas()
    {
        QFETCH(QString, file);
        QFETCH(bool, finished);
        const DocumentWindow w = launch(file);
        QVERIFY(w.isComplete());
        QVERIFY(w.exportThroughTheChooser(0));
        QVERIFY(finished ? w.waitForExportEnd() : exporting(w));
        if (finished)
            QVERIFY(spinUntil([] { return libraryLocations().size() == 1; }));
        const ExportTabState before = ExportTabState::of(w);

        w.window->setWindowState(Qt::WindowMinimized);
        QVERIFY(w.window->isMinimized());
        w.window->setWindowState(Qt::WindowNoState);
        QVERIFY(!w.window->isMinimized());
        QCOMPARE(ExportTabState::of(w), before);
        QVERIFY(w.showsExportTab());

        if (!finished) {
            QTest::mouseClick(w.exporting("actionButton"), Qt::LeftButton);
            QVERIFY(spinUntil([&] { return w.exportStatus() == QLatin1String("Export cancelled"); }));
        }
    }

    // The export goes on to its end without its window, the library gets the
    // file, and without a tray the application ends only after that.
    void closingTheLastWindowDuringAnExport_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("with a tray") << true;
        QTest::newRow("without a tray") << false;
    }

    void closingTheLastWindowDuringAnExport()
    {
        QFETCH(bool, tray);
        Application::shared().setStatusAreaForTesting(tray);
        const DocumentWindow w = launch(shellFixture(QStringLiteral("ten-minutes.flac")));
        QVERIFY(w.isComplete());
        QVERIFY(w.exportThroughTheChooser(0));
        QVERIFY(exporting(w));
        const QString output = exportFolder() + QStringLiteral("/ten-minutes.m4a");
        QVERIFY(QFile::exists(output));

        QTest::keyClick(w.window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(spinUntil([] { return DocumentController::shared().documents().isEmpty(); }));
        // As the event loop would, between its events: the closed document goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(spinUntil([] { return !AudioExporter::hasRunningExports() || Application::shared().isTerminating(); },
                          120000));
        QVERIFY2(!AudioExporter::hasRunningExports() && QFile::exists(output), "the export was stopped");
        QCOMPARE(probe(output)["duration_ts"].toInt(), TenMinutesFrames);
        QCOMPARE(libraryLocations(), QStringList{output});
        if (tray) {
            QVERIFY(spinUntil([] { return Application::shared().isStatusItemVisible(); }));
            QVERIFY(!Application::shared().isTerminating());
        } else {
            QVERIFY(spinUntil([] { return Application::shared().isTerminating(); }));
        }
    }

    // The user's Quit asks on the window; its default keeps the export, and
    // only a confirmed Quit stops it and removes its file.
    void quittingWhileExportingAsksFirst()
    {
        const DocumentWindow w = launch(shellFixture(QStringLiteral("ten-minutes.flac")));
        QVERIFY(w.isComplete());
        QVERIFY(w.exportThroughTheChooser(1));
        QVERIFY(exporting(w));
        const QString output = exportFolder() + QStringLiteral("/ten-minutes.m4a");

        QVERIFY(w.chooseQuit());
        QVERIFY(spinUntil([&] { return w.sheet() != nullptr; }));
        QMessageBox* sheet = w.sheet();
        QCOMPARE(sheet->text(), QStringLiteral("Quit and stop the running exports?"));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->parentWidget(), w.window);
        QCOMPARE(sheet->defaultButton()->text(), QStringLiteral("Keep Exporting"));
        QVERIFY(!Application::shared().isTerminating());

        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(spinUntil([&] { return w.sheet() == nullptr; }));
        QVERIFY(!Application::shared().isTerminating());
        QVERIFY(AudioExporter::hasRunningExports());
        QVERIFY(QFile::exists(output));
        QVERIFY(w.exportStatus().startsWith(QLatin1String("Exporting (")));

        QVERIFY(w.chooseQuit());
        QVERIFY(spinUntil([&] { return w.sheet() != nullptr; }));
        QAbstractButton* quit = buttonTitled(w.sheet(), QStringLiteral("Quit"));
        QVERIFY(quit);
        QTest::mouseClick(quit, Qt::LeftButton);
        QVERIFY(Application::shared().isTerminating());
        QVERIFY(!QFile::exists(output));
        QVERIFY(QDir(exportFolder()).entryList(QDir::Files).isEmpty());
        QVERIFY(spinUntil([&] { return w.exportStatus() == QLatin1String("Export cancelled"); }));
    }

    // Whatever becomes of the launch's files the open panel stays away: the
    // error stays in front, and once it is dismissed the application does
    // what it does with no window (here, without a tray, it ends).
    void aLaunchWithAFileThatFailsShowsItsErrorAndNoPanel_data()
    {
        QTest::addColumn<QByteArray>("contents"); // none: the file is missing
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not media") << QByteArray("not a sound\n");
    }

    void aLaunchWithAFileThatFailsShowsItsErrorAndNoPanel()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("song.flac"));
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        OpenPanelProbe panel;
        Application::shared().setStatusAreaForTesting(false);
        Application::shared().setDelegate(delegate());
        Application::shared().finishLaunching({Url::fileURLWithPath(path)});
        QVERIFY(DocumentController::shared().documents().isEmpty());
        QMessageBox* error = visibleMessageBox();
        QVERIFY(error);
        QTest::qWait(1000); // past the half second after which a launch without files offers the panel
        QCOMPARE(panel.shown, 0);
        QVERIFY(error->isVisible());
        QVERIFY(!Application::shared().isTerminating());

        QTest::mouseClick(error->button(QMessageBox::Ok), Qt::LeftButton);
        QVERIFY(spinUntil([] { return Application::shared().isTerminating(); }));
        QCOMPARE(panel.shown, 0);
    }

    // Last: it ends the run. Every kind of window the application has, some
    // closed again, then the user's Quit and the end of the run as the
    // program has it; nothing widget-like may be left after it, and the
    // kept windows go newest first.
    void theEndOfTheRunLeavesNoWidgetAfterAnyWindows()
    {
        const DocumentWindow w = launch(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(w.isComplete());
        const QHash<QString, QAction*> items = menuItems(w.window);
        QStringList gone;
        const auto opened = [&](const char* scene) {
            WindowController* controller = Application::shared().showStoryboardWindow(QString::fromLatin1(scene));
            connect(controller, &QObject::destroyed, this, [&gone, scene] { gone << QString::fromLatin1(scene); });
            return controller;
        };

        items.value(QStringLiteral("About Lyre"))->trigger();
        WindowController* about = opened("About Window Controller");
        items.value(QStringLiteral("Preferences…"))->trigger();
        WindowController* preferences = opened("Preferences Window Controller");
        auto* tabs = preferences->window()->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        QCOMPARE(tabs->currentIndex(), 1);
        items.value(QStringLiteral("Inspector"))->trigger();
        opened("Inspector Window Controller");
        items.value(QStringLiteral("Send Feedback…"))->trigger();
        FeedbackDialog* feedback = FeedbackReporter::shared().dialog();
        QVERIFY(feedback && feedback->isVisible());

        // The update check fails at once (a proxy nobody runs): its box shows
        // beside the windows and blocks none of them.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), LoopbackHttpServer::refusingPort()));
        items.value(QStringLiteral("Check for Updates…"))->trigger();
        QVERIFY(spinUntil([] { return QApplication::activeModalWidget() || visibleMessageBox(); }));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(visibleMessageBox());
        QCOMPARE(visibleMessageBox()->objectName(), QStringLiteral("softwareUpdateMessage"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QAbstractButton* play = w.player("playPauseButton");
        QTest::mouseClick(w.window->windowHandle(), Qt::LeftButton, {},
                          play->mapTo(w.window, play->rect().center()));
        QVERIFY(spinUntil([&] { return w.player()->playing(); }));

        // Close, from the keyboard, closes the panel in front; Escape the dialog.
        about->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(about->window()));
        QTest::keyClick(about->window(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!about->window()->isVisible());
        QTest::keyClick(feedback, Qt::Key_Escape);
        QVERIFY(spinUntil([] { return !FeedbackReporter::shared().dialog(); }));
        items.value(QStringLiteral("Send Feedback…"))->trigger(); // and opened again

        QTimer::singleShot(0, this, [quit = items.value(QStringLiteral("Quit"))] { quit->trigger(); });
        QCOMPARE(Application::shared().run(), 0);
        Application::shared().setDelegate(nullptr);
        tearDownApplication();
        QStringList left;
        for (QWidget* widget : QApplication::allWidgets())
            left << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
        QCOMPARE(gone, (QStringList{"Inspector Window Controller", "Preferences Window Controller",
                                    "About Window Controller"}));
    }
};

LYRE_WIDGET_TEST_MAIN(QuitTest)
#include "QuitTest.moc"
