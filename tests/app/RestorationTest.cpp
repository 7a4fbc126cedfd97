// Window restoration: what an archive brings back into a new player, what
// is ignored, and that what is saved at quit comes back.

#include "HostileFrame.h"
#include "ShellTestSupport.h"
#include "SpecialFiles.h"
#include "WidgetTestMain.h"
#include "app/AppDelegate.h"
#include "core/UserDefaults.h"
#include "ui/Application.h"
#include "ui/TimeSlider.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QScreen>

using namespace lyre;
using namespace lyre::test;

namespace {

// Every helper reaches the one shared Application, so the archive written here is the one that
// restoreWindows reads and that resetShell removes after each test.
WindowRestoration& restoration()
{
    return Application::shared().restoration();
}

void writeArchive(const QByteArray& bytes)
{
    // The archive's folder may not exist in a fresh home, so it is made first. Truncate keeps a
    // shorter archive from ending in an earlier row's bytes.
    QDir().mkpath(QFileInfo(restoration().archivePath()).absolutePath());
    QFile file(restoration().archivePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds the archive shape the restoring reads. Each pair becomes an entry under "windows", with
// its path as "file" and its state as "state", and no "frame". For example, ("/a.flac", {volume:
// 0.25}) gives {"windows": [{"file": "/a.flac", "state": {"volume": 0.25}}]}.
QByteArray archiveOf(const QList<QPair<QString, QJsonObject>>& windows)
{
    QJsonArray entries;
    for (const auto& [path, state] : windows)
        entries.append(QJsonObject{{QStringLiteral("file"), path}, {QStringLiteral("state"), state}});
    return QJsonDocument(QJsonObject{{QStringLiteral("windows"), entries}}).toJson();
}

// Null when no document or several are open, so a non-null result also shows that exactly one
// window came back.
std::shared_ptr<AudioPlayer> onlyPlayer()
{
    const auto& documents = DocumentController::shared().documents();
    return documents.size() == 1 ? qobject_cast<Document*>(documents.first())->audioPlayer() : nullptr;
}

} // namespace

class RestorationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareShell(); }
    // Runs after every data row too, removing the archive and all documents, so no row sees what
    // an earlier row restored.
    void cleanup() { resetShell(); }

    // One entry sets all three player keys, and restoring must leave the player paused at the
    // stored time rather than playing.
    void positionVolumeAndLoopComeBackIntoAPausedPlayer()
    {
        writeArchive(archiveOf({{shellFixture(QStringLiteral("ten-minutes.flac")),
                                 QJsonObject{{"volume", 0.25}, {"lastCurrentTime", 42.5}, {"loop", true}}}}));
        QCOMPARE(restoration().restoreWindows(), 1);
        const auto player = onlyPlayer();
        QVERIFY(player);
        QCOMPARE(player->currentTime(), 42.5);
        QCOMPARE(player->volume(), 0.25f);
        QVERIFY(player->loop());
        QVERIFY(!player->playing());
        // The player view was refreshed after all three were set.
        auto* scrubber = windowOf(DocumentController::shared().documents().first())->findChild<TimeSlider*>();
        QVERIFY(scrubber);
        // The slider may be refreshed through the event loop, so this polls until it reads 42.5 or
        // the time-out passes.
        QTRY_COMPARE(scrubber->doubleValue(), 42.5);
    }

    void whatTheArchiveLacksStaysAsTheNewPlayerHasIt_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<float>("volume");
        // A present number is taken, while keys of the wrong type (a string volume, an array time,
        // a string loop) count as absent. Those rows therefore end like "nothing": volume 1.0,
        // time 0 and loop off.
        QTest::newRow("only a volume") << QJsonObject{{"volume", 0.5}} << 0.5f;
        QTest::newRow("values that are no numbers")
            << QJsonObject{{"volume", "loud"}, {"lastCurrentTime", QJsonArray{12}}, {"loop", "yes"}} << 1.0f;
        QTest::newRow("nothing") << QJsonObject{} << 1.0f;
    }

    void whatTheArchiveLacksStaysAsTheNewPlayerHasIt()
    {
        QFETCH(QJsonObject, state);
        QFETCH(float, volume);
        writeArchive(archiveOf({{shellFixture(QStringLiteral("ten-minutes.flac")), state}}));
        QCOMPARE(restoration().restoreWindows(), 1);
        const auto player = onlyPlayer();
        QVERIFY(player);
        // The JSON double 0.5 and the fetched 0.5f are the same value exactly, so an exact float
        // compare holds.
        QCOMPARE(player->volume(), volume);
        QCOMPARE(player->currentTime(), 0.0);
        QVERIFY(!player->loop());
    }

    void aMalformedArchiveIsIgnored_data()
    {
        // Each row must restore no window and open no document. The half of a valid archive is
        // invalid JSON, an array or a non-list "windows" has the wrong shape, and the last row's
        // entries are a number, a string, null and an object whose "file" is no string.
        const QByteArray good =
            archiveOf({{shellFixture(QStringLiteral("ten-minutes.flac")), QJsonObject{{"volume", 0.25}}}});
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated") << good.left(good.size() / 2);
        // The size is given because the literal holds nul bytes that would otherwise end it early.
        QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff garbage", 20);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("an array") << QByteArray("[{\"file\": \"/x\"}]");
        QTest::newRow("windows not a list") << QByteArray("{\"windows\": {\"file\": \"/x\"}}");
        QTest::newRow("entries that are no windows") << QByteArray("{\"windows\": [1, \"x\", null, {\"file\": 7}]}");
    }

    void aMalformedArchiveIsIgnored()
    {
        QFETCH(QByteArray, bytes);
        writeArchive(bytes);
        QCOMPARE(restoration().restoreWindows(), 0);
        QVERIFY(DocumentController::shared().documents().isEmpty());
    }

    void aFileThatHasGoneIsSkippedWithoutAMessage()
    {
        // The missing file comes first, so the second file still opening with its volume shows
        // that one failed entry does not stop the rest.
        writeArchive(archiveOf({{QStringLiteral("/nonexistent/gone.flac"), QJsonObject{}},
                                {fixture(QStringLiteral("flac16.flac")), QJsonObject{{"volume", 0.5}}}}));
        QCOMPARE(restoration().restoreWindows(), 1);
        QCOMPARE(onlyPlayer()->volume(), 0.5f);
        // A message box may exist hidden; only a visible one fails the test.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMessageBox*>(widget) || !widget->isVisible());
    }

    // A frame from a larger screen, or a hostile file, costs no more than the screen.
    void aRestoredFrameIsFittedIntoTheScreen_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("kept"); // it fits, so it comes back as it was
        // The first rectangle lies inside the screen and must come back at (60, 70) with width
        // 500. The others must still end inside the available geometry.
        QTest::newRow("one that fits") << QRect(60, 70, 500, 110) << true;
        QTest::newRow("1e9 by 1e9") << QRect(0, 0, 1'000'000'000, 1'000'000'000) << false;
        QTest::newRow("far off the screen") << QRect(-1'000'000'000, 500'000'000, 400, 100) << false;
        QTest::newRow("wider than the screen, off its right") << QRect(700, 10, 5000, 100) << false;
    }
    void aRestoredFrameIsFittedIntoTheScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, kept);
        Window probe;
        // The stored rectangle is put into a real window's frame state, then carried
        // base64-encoded under "frame" beside "file" and "state".
        const QByteArray frame = frameStateWithRect(probe.frameState(), stored);
        QJsonObject entry{{"file", shellFixture(QStringLiteral("ten-minutes.flac"))},
                          {"frame", QString::fromLatin1(frame.toBase64())},
                          {"state", QJsonObject{}}};
        writeArchive(QJsonDocument(QJsonObject{{"windows", QJsonArray{entry}}}).toJson());
        QCOMPARE(restoration().restoreWindows(), 1);
        Window* window = windowOf(DocumentController::shared().documents().first());
        const QRect available = window->screen()->availableGeometry();
        // On failure the message prints the frame that was actually given, for comparison with the
        // screen.
        QVERIFY2(available.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())));
        if (kept) { // its height is the window's own, whatever was stored
            QCOMPARE(window->geometry().topLeft(), stored.topLeft());
            QCOMPARE(window->geometry().width(), stored.width());
        }
    }

    // A FIFO in the archive would hold every later launch.
    void whatIsNoRegularFileIsSkippedWithoutOpeningIt()
    {
        SpecialFiles files;
        QList<QPair<QString, QJsonObject>> windows;
        for (const QString& path : files.paths())
            windows.append({path, QJsonObject{}});
        // The regular file comes last, so its restoring shows that the special paths were passed
        // over, not that restoring stopped at them.
        windows.append({fixture(QStringLiteral("flac16.flac")), QJsonObject{{"volume", 0.5}}});
        writeArchive(archiveOf(windows));
        QCOMPARE(restoration().restoreWindows(), 1);
        QCOMPARE(onlyPlayer()->volume(), 0.5f);
        // None of the special paths may have been read, not even opened and then dropped.
        QVERIFY(!files.readerSeen());
    }

    // A full round trip: launch with a file, change volume, loop, time and geometry, quit, and
    // launch again with nothing.
    void whatIsSavedAtQuitComesBackAtTheNextLaunch()
    {
        AppDelegate delegate;
        OpenPanelProbe panel;
        Application::shared().setDelegate(&delegate);
        Application::shared().finishLaunching({Url::fileURLWithPath(shellFixture(QStringLiteral("ten-minutes.flac")))});
        auto player = onlyPlayer();
        player->setVolume(0.75f);
        player->setLoop(true);
        player->seekToTime(61.25);
        Window* window = windowOf(DocumentController::shared().documents().first());
        window->setGeometry(60, 70, 500, 110);
        // Taken after setGeometry, so the compare after relaunch checks the exact frame bytes that
        // were saved.
        const QByteArray frame = window->frameState();

        Application::shared().terminate();
        QVERIFY(QFile::exists(restoration().archivePath()));
        // Written whole and renamed: nothing but the archive in its folder.
        const QDir folder = QFileInfo(restoration().archivePath()).absoluteDir();
        // Only windows.json matches windows*, so quitting left no half-written companion file
        // beside it.
        QCOMPARE(folder.entryList({QStringLiteral("windows*")}, QDir::Files), QStringList{QStringLiteral("windows.json")});

        // Stands in for a new process. Documents are closed and this test's reference to the old
        // player is dropped, but unlike resetShell the archive stays.
        closeAllDocuments();
        player.reset();
        Application::shared().resetForTesting();
        Application::shared().setStatusAreaForTesting(true);
        // The next launch: the window comes back before launching finishes, so no panel.
        Application::shared().finishLaunching({});
        player = onlyPlayer();
        QVERIFY(player);
        QCOMPARE(player->volume(), 0.75f);
        QVERIFY(player->loop());
        QCOMPARE(player->currentTime(), 61.25);
        QCOMPARE(windowOf(DocumentController::shared().documents().first())->frameState(), frame);
        // Waits long enough that a panel shown late would still be counted.
        QTest::qWait(800);
        QCOMPARE(panel.shown, 0);
    }
};

LYRE_WIDGET_TEST_MAIN(RestorationTest)
#include "RestorationTest.moc"
