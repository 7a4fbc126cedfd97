// The application under load, driven through real events on real windows:
// twenty documents playing at once and closed in a random order, thousands
// of random user actions on one window, and the output device going away
// while a window plays. Random runs are seeded; a failing run prints its
// seed (LYRE_STRESS_SEED replays it).

#include "StressSupport.h"
#include "WidgetTestMain.h"

#define LYRE_PLAYBACK_FAILURE(message) QTest::qFail(message, __FILE__, __LINE__)
#include "MediaProbe.h"
#include "OfflinePlayback.h"
#include "ReferenceDecode.h"

#include "app/AppDelegate.h"
#include "ui/FormatTime.h"
#include "ui/Storyboard.h"
#include "ui/TemplateImage.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace lyre;
using namespace lyre::test;

namespace {

using Planes = std::vector<std::vector<float>>;

// A new engine reads the output to use when it is made: set for the length
// of a test, then back to the null output of every other test.
class OutputChoice {
public:
    explicit OutputChoice(const char* output) { setenv("LYRE_AUDIO_OUTPUT", output, 1); }
    ~OutputChoice() { setenv("LYRE_AUDIO_OUTPUT", "null", 1); }
};

Planes slice(const Planes& planes, std::size_t from)
{
    Planes out;
    for (const auto& plane : planes)
        out.emplace_back(plane.begin() + long(std::min(from, plane.size())), plane.end());
    return out;
}

Planes scaled(Planes planes, float factor)
{
    for (auto& plane : planes)
        for (float& sample : plane)
            sample *= factor;
    return planes;
}

// Whether each of the player's three buffers is in the cycle, that is held
// by its node's queue, a fill or a completion besides the player's own list
// (and this check's copy). Asked while nothing renders and no fill runs.
bool threeBuffersInTheCycle(const AudioPlayer& player)
{
    const auto buffers = player.buffers();
    return buffers.size() == 3
        && std::all_of(buffers.begin(), buffers.end(), [](const auto& buffer) { return buffer.use_count() > 2; });
}

QPoint atShare(const QWidget* widget, double share)
{
    return QPoint(std::clamp(int(widget->width() * share), 1, widget->width() - 2), widget->height() / 2);
}

// One random user on one window, with the offline output: the test is also
// the sound device, and renders when the user's action is to listen.
class RandomUser {
public:
    RandomUser(Seeded& random, Watchdog& watchdog, QString path)
        : random_(random), watchdog_(watchdog), path_(std::move(path))
    {
    }

    DocumentWindow& window() { return window_; }
    int exportsDone() const { return exportsDone_; }
    int exportsCancelled() const { return exportsCancelled_; }
    QString failure() const { return failure_; }

    bool openWindow()
    {
        window_ = DocumentWindow::openShown(path_);
        return window_.isComplete();
    }

    // One action of the user, then a turn of the event loop. False when
    // something went wrong (failure() says what).
    bool act()
    {
        if (window_.showsExportTab())
            actOnTheExportTab();
        else
            actOnThePlayerTab();
        QCoreApplication::processEvents();
        return failure_.isEmpty();
    }

    // Back on the player tab with no export running.
    bool settle()
    {
        if (!window_.showsExportTab())
            return true;
        if (window_.exporting("actionButton")->text() != QLatin1String("Done"))
            QTest::mouseClick(window_.exporting("actionButton"), Qt::LeftButton);
        if (!window_.waitForExportEnd())
            return false;
        checkExportEnd();
        QTest::mouseClick(window_.exporting("actionButton"), Qt::LeftButton);
        return failure_.isEmpty() && !window_.showsExportTab();
    }

private:
    void actOnThePlayerTab()
    {
        const int roll = random_.below(100);
        if (roll < 14)
            click("playing or pausing", window_.player("playPauseButton"));
        else if (roll < 20)
            click("rewinding", window_.player("rewindButton"));
        else if (roll < 28)
            click("skipping back", window_.player("skipBackButton"));
        else if (roll < 42)
            scrub();
        else if (roll < 47)
            click("looping", window_.player("loopButton"));
        else if (roll < 54)
            changeVolume();
        else if (roll < 57)
            startExport();
        else if (roll < 58)
            closeAndReopen();
        else if (roll < 92)
            listen();
        else
            QTest::qWait(random_.below(5));
    }

    void actOnTheExportTab()
    {
        QPushButton* action = window_.exporting("actionButton");
        const bool running = action->text() != QLatin1String("Done");
        const int roll = random_.below(100);
        if (running && roll < 30) {
            click("cancelling an export", action);
        } else if (!running && roll < 50) {
            checkExportEnd();
            QPushButton* reveal = window_.exporting("revealButton");
            if (reveal->isEnabled() && random_.below(2))
                click("revealing", reveal);
            click("going back from the export", action);
        } else if (roll < 70) {
            listen();
        } else {
            QTest::qWait(random_.below(10));
        }
    }

    void click(const char* doing, QAbstractButton* button)
    {
        watchdog_.tick(doing);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Press, a few moves, release: the press pauses, the release seeks.
    void scrub()
    {
        watchdog_.tick("scrubbing");
        TimeSlider* slider = window_.slider();
        QTest::mousePress(slider, Qt::LeftButton, {}, atShare(slider, random_.share()));
        for (int moves = random_.below(4); moves > 0; --moves)
            QTest::mouseMove(slider, atShare(slider, random_.share()));
        if (random_.below(4) == 0)
            listen(); // the knob held: the player stays paused
        QTest::mouseRelease(slider, Qt::LeftButton, {}, atShare(slider, random_.share()));
    }

    void changeVolume()
    {
        watchdog_.tick("changing the volume");
        auto* volume = window_.player<QSlider>("volumeSlider");
        if (random_.below(2)) {
            QTest::mouseClick(volume, Qt::LeftButton, {}, atShare(volume, random_.share()));
        } else {
            volume->setFocus();
            const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
            QTest::keyClick(volume, keys[random_.below(6)]);
        }
    }

    void startExport()
    {
        watchdog_.tick("exporting");
        if (!window_.exportThroughTheChooser(random_.below(2))) {
            failure_ = QStringLiteral("the Export… button presented no format chooser");
            return;
        }
        if (!window_.showsExportTab()) {
            failure_ = QStringLiteral("the export did not start: ") + (window_.sheet() ? window_.sheet()->text() : QString());
            return;
        }
        const auto exporter = window_.exportView->actionTarget().lock();
        exportPath_ = exporter ? exporter->outputPath() : QString();
        endChecked_ = false;
    }

    // A finished export left its whole file, and a cancelled one nothing; the
    // file is then removed, so that names never run out.
    void checkExportEnd()
    {
        if (endChecked_)
            return;
        endChecked_ = true;
        const QString status = window_.exportStatus();
        if (status == QLatin1String("File exported successfully")) {
            ++exportsDone_;
            const auto written = probe(exportPath_);
            if (written.value("duration_ts").toInt() != FixtureFrames)
                failure_ = QStringLiteral("an export that ended well is not whole: ") + exportPath_;
            QFile::remove(exportPath_);
        } else if (status == QLatin1String("Export cancelled")) {
            ++exportsCancelled_;
        } else {
            failure_ = QStringLiteral("an export ended with: ") + status;
        }
        if (failure_.isEmpty() && !QDir(exportFolder()).entryList(QDir::Files).isEmpty())
            failure_ = QStringLiteral("an export left a file behind: ") + QDir(exportFolder()).entryList(QDir::Files).join(", ");
    }

    void closeAndReopen()
    {
        watchdog_.tick("closing and reopening the window");
        const std::weak_ptr<AudioPlayer> player = window_.player();
        window_.window->windowHandle()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!player.expired()) {
            failure_ = QStringLiteral("closing the window kept its player");
            return;
        }
        if (!openWindow())
            failure_ = QStringLiteral("the file did not open again");
    }

    // The device plays a stretch, as a listener hears it.
    void listen()
    {
        watchdog_.tick("listening");
        const auto engine = window_.player()->engine();
        const auto frames = std::uint32_t(64 + random_.below(4096));
        std::vector<std::vector<float>> planes(2, std::vector<float>(frames));
        float* pointers[] = {planes[0].data(), planes[1].data()};
        engine->renderOffline(pointers, frames);
    }

    Seeded& random_;
    Watchdog& watchdog_;
    QString path_;
    DocumentWindow window_{nullptr};
    QString exportPath_;
    bool endChecked_ = true;
    int exportsDone_ = 0;
    int exportsCancelled_ = 0;
    QString failure_;
};

} // namespace

class StressTest : public QObject {
    Q_OBJECT

    QTemporaryDir copies_;
    std::unique_ptr<QObject> applicationScene_; // the delegate and the menus of every window

private slots:
    void initTestCase()
    {
        prepareShell();
        QVERIFY(copies_.isValid());
        QVERIFY(QFileInfo::exists(shellFixture(QStringLiteral("two-hundred.flac"))));
        QVERIFY(QFileInfo::exists(fixture(QStringLiteral("flac16.flac"))));
        applicationScene_ = Storyboard::main().instantiateControllerWithIdentifier(QStringLiteral("Application"));
        QVERIFY(qobject_cast<AppDelegate*>(applicationScene_.get()));
        Workspace::setShared(std::make_shared<SilentWorkspace>());
        UserDefaults::standard().setValue(false, UserDefaultKeys::addToItunes);
    }

    void cleanupTestCase()
    {
        Workspace::setShared(nullptr);
        Application::shared().setMainMenu({});
    }

    void cleanup()
    {
        closeAllDocuments();
        QDir(exportFolder()).removeRecursively();
    }

    void twentyPlayingDocumentsClosedInARandomOrderLeaveNoThreadAndNoOpenFile()
    {
        Seeded random;
        QStringList paths;
        for (int i = 0; i < 20; ++i)
        {
            paths << copies_.filePath(QStringLiteral("Tone %1.flac").arg(i));
            QFile::remove(paths.back());
            QVERIFY(QFile::copy(shellFixture(QStringLiteral("two-hundred.flac")), paths.back()));
        }
        // What the first document starts once for good (the main queue's
        // and Qt's own threads) is there before counting.
        {
            const DocumentWindow first = DocumentWindow::openShown(paths[0]);
            QVERIFY(first.isComplete());
            QTest::mouseClick(first.player("playPauseButton"), Qt::LeftButton);
            QVERIFY(spinUntil([&] { return first.player()->currentTime() > 0.1; }));
            first.window->close();
            closeAllDocuments();
        }
        const int threadsBefore = threadCount();
        const int filesBefore = openFileCount();

        std::vector<DocumentWindow> windows;
        std::vector<std::weak_ptr<AudioPlayer>> players;
        std::vector<std::weak_ptr<AudioEngine>> engines;
        for (const QString& path : paths) {
            windows.push_back(DocumentWindow::openShown(path));
            QVERIFY2(windows.back().isComplete(), qPrintable(path));
            QTest::mouseClick(windows.back().player("playPauseButton"), Qt::LeftButton);
            players.push_back(windows.back().player());
            engines.push_back(windows.back().player()->engine());
        }
        QCOMPARE(DocumentController::shared().documents().size(), 20);
        QVERIFY(threadCount() > threadsBefore);
        const auto allPlaying = [&] {
            return std::all_of(players.begin(), players.end(), [](const auto& player) {
                const auto held = player.lock();
                return !held || (held->playing() && held->currentTime() > 0.2);
            });
        };
        QVERIFY(spinUntil(allPlaying));

        // Half of them with the keyboard's Close (Ctrl+W), the others as the
        // window manager's close button does.
        std::vector<int> order(20);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random.engine());
        for (const int i : order) {
            Window* window = windows[std::size_t(i)].window;
            if (random.below(2)) {
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window));
                QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
            } else {
                window->windowHandle()->close();
            }
            QVERIFY2(spinUntil([&] { return players[std::size_t(i)].expired(); }), "a closed window kept its player");
            QVERIFY(engines[std::size_t(i)].expired());
            QVERIFY2(allPlaying(), "closing a window stopped another");
        }

        QVERIFY(spinUntil([] { return DocumentController::shared().documents().isEmpty(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Threads end as their owners go; the last may still be joining.
        QVERIFY2(spinUntil([&] { return threadCount() <= threadsBefore; }),
                 qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(threadsBefore)));
        QCOMPARE(threadCount(), threadsBefore);
        QCOMPARE(openFileCount(), filesBefore);
    }

    void thousandsOfRandomActionsLeaveAPlayerThatPlaysTheRightSamplesFromItsPosition()
    {
        Seeded random;
        Watchdog watchdog(random.seed());
        const OutputChoice offline("offline");
        const QString path = fixture(QStringLiteral("flac16.flac"));
        const Planes reference = readReferenceDecode(path, 2);
        QCOMPARE(int(reference.size()), 2);
        QCOMPARE(int(reference[0].size()), FixtureFrames);

        RandomUser user(random, watchdog, path);
        QVERIFY(user.openWindow());
        for (int action = 0; action < 3000; ++action)
            QVERIFY2(user.act(), qPrintable(user.failure()));
        QVERIFY2(user.settle(), qPrintable(user.failure()));
        QVERIFY(user.exportsDone() + user.exportsCancelled() > 0);

        // The user turns loop off, the volume full up and pauses; the window
        // shows where the player stands.
        DocumentWindow& w = user.window();
        const std::shared_ptr<AudioPlayer> player = w.player();
        watchdog.tick("checking what the player plays");
        if (w.player("loopButton")->isChecked())
            QTest::mouseClick(w.player("loopButton"), Qt::LeftButton);
        w.player<QSlider>("volumeSlider")->setFocus();
        QTest::keyClick(w.player<QSlider>("volumeSlider"), Qt::Key_End);
        if (player->playing())
            QTest::mouseClick(w.player("playPauseButton"), Qt::LeftButton);
        QVERIFY(!player->loop());
        QCOMPARE(player->volume(), 1.0f);
        QVERIFY(!player->playing());
        const double position = player->currentTime();
        w.playerView->updateUI();
        QVERIFY(spinUntil([&] { return w.elapsed() == formatTime(position); }));

        // Play: what is heard from here to the end is the file from there on.
        // A player that stood at the end starts again from the beginning.
        const std::size_t from =
            position >= player->duration() ? 0 : std::size_t(std::floor(position * 44100 + 1e-6));
        OfflinePlayback playback(*player);
        QTest::mouseClick(w.player("playPauseButton"), Qt::LeftButton);
        QVERIFY(player->playing());
        player->fillBufferQueue().waitUntilAllOperationsAreFinished();
        QVERIFY(threeBuffersInTheCycle(*player));
        playback.renderToEnd();
        const long difference = firstDifference(playback.heard(), slice(reference, from));
        QVERIFY2(difference == -1,
                 qPrintable(QStringLiteral("heard differs from the file at %1 frames after frame %2: paused at %3 s "
                                           "of %4 s, %5 frames heard")
                                .arg(difference)
                                .arg(from)
                                .arg(position, 0, 'f', 9)
                                .arg(player->duration(), 0, 'f', 9)
                                .arg(playback.heard().empty() ? 0 : playback.heard()[0].size())));
        QVERIFY(spinUntil([&] { return !w.playerView->updateUITimer(); }));
    }

    // The configuration change runs on the old engine's callback thread; the
    // window learns of it through the player's `playing`.
    void theOutputGoingAwayResumesWhereItWasAndTheWindowShowsIt_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("while playing") << true;
        QTest::newRow("while paused") << false;
    }
    void theOutputGoingAwayResumesWhereItWasAndTheWindowShowsIt()
    {
        QFETCH(bool, playing);
        const OutputChoice offline("offline");
        const QString path = fixture(QStringLiteral("flac16.flac"));
        const Planes reference = readReferenceDecode(path, 2);
        QCOMPARE(int(reference.size()), 2);
        const DocumentWindow w = DocumentWindow::openShown(path);
        QVERIFY(w.isComplete());
        const std::shared_ptr<AudioPlayer> player = w.player();
        player->fillBufferQueue().waitUntilAllOperationsAreFinished();
        auto* volume = w.player<QSlider>("volumeSlider");
        volume->setFocus();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(volume, Qt::Key_PageDown); // 50: a gain of one half, exact in float
        QCOMPARE(player->volume(), 0.5f);
        QTest::mouseClick(w.player("loopButton"), Qt::LeftButton);
        QVERIFY(player->loop());

        OfflinePlayback playback(*player);
        QTest::mouseClick(w.player("playPauseButton"), Qt::LeftButton);
        playback.render(44100);
        if (!playing)
            QTest::mouseClick(w.player("playPauseButton"), Qt::LeftButton);
        QCOMPARE(player->currentTime(), 1.0);

        const auto old = player->engine();
        old->simulateDeviceRemovalForTesting();
        QVERIFY(spinUntil([&] { return player->engine() != old; }));
        QVERIFY(spinUntil([&] { return player->playing() == playing; }));
        QCOMPARE(player->lastCurrentTime(), 1.0);
        QCOMPARE(player->engine()->mainMixerNode().outputVolume(), 0.5f);

        // The window: the button's image, the refresh, the position, the
        // volume and the loop as before.
        const QIcon& image = playing ? w.playerView->pauseImage() : w.playerView->playImage();
        QVERIFY(spinUntil([&] { return bool(w.playerView->updateUITimer()) == playing; }));
        w.playerView->updateUI();
        QVERIFY(spinUntil([&] { return w.elapsed() == QLatin1String("00:01") && w.slider()->doubleValue() == 1.0; }));
        QVERIFY(spinUntil([&] {
            const QSize size(16, 16);
            auto* button = w.player("playPauseButton");
            return button->icon().pixmap(size).toImage() == templateImage(image, button).pixmap(size).toImage();
        }));
        QCOMPARE(volume->value(), 50);
        QVERIFY(w.player("loopButton")->isChecked());

        // The rest of the file follows the first second at the same volume.
        QTest::mouseClick(w.player("loopButton"), Qt::LeftButton);
        if (!playing)
            QTest::mouseClick(w.player("playPauseButton"), Qt::LeftButton);
        playback.renderToEnd();
        QCOMPARE(firstDifference(playback.heard(), scaled(reference, 0.5f)), -1L);
    }
};

LYRE_WIDGET_TEST_MAIN(StressTest)
#include "StressTest.moc"
