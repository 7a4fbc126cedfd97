// The player view in a document's window, driven with real mouse and key
// events on the offscreen platform, with the player on the null output:
// the labels, the play/pause image and the refresh timer as `playing`
// changes (also off the main thread), scrubbing, skipping back, the volume
// and loop controls, the appearance, and closing a window while it plays.

#include "AudioPlayer.h"
#include "EventLoop.h"
#include "FailingReads.h"
#include "ShellTestSupport.h"
#include "WidgetTestMain.h"
#include "app/Identifiers.h"
#include "core/UserDefaults.h"
#include "ui/Appearance.h"
#include "ui/FormatTime.h"
#include "ui/PlayerViewController.h"
#include "ui/TemplateImage.h"
#include "ui/TimeSlider.h"
#include "ui/VisualEffectView.h"
#include "ui/Window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using namespace lyre;
using lyre::test::spinUntil;

namespace {

struct Opened {
    Document* document = nullptr;
    Window* window = nullptr;
    PlayerViewController* view = nullptr;

    AudioPlayer& player() const { return *view->audioPlayer(); }
    TimeSlider* slider() const { return view->timeSlider(); }
    QString elapsed() const { return view->timeElapsedLabel()->text(); }
    QString remaining() const { return view->timeRemainingLabel()->text(); }
    template <typename T = QAbstractButton>
    T* control(const char* name) const { return view->view()->findChild<T*>(QLatin1String(name)); }
};

Opened open(const QString& path)
{
    Opened opened;
    opened.document = test::open(path);
    opened.window = test::windowOf(opened.document);
    if (auto* tabs = test::tabsOf(opened.document))
        opened.view = qobject_cast<PlayerViewController*>(tabs->tabViewItems().front().viewController);
    return opened;
}

// Whether the button shows that image, drawn as its template.
bool shows(QAbstractButton* button, const QIcon& image)
{
    const QSize size(16, 16);
    return button->icon().pixmap(size).toImage() == templateImage(image, button).pixmap(size).toImage();
}

// What the process writes to its standard output meanwhile (the player's
// "seek to" lines).
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile())
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~CapturedOutput()
    {
        restore();
        std::fclose(file_);
    }
    QString text()
    {
        restore();
        std::rewind(file_);
        QByteArray bytes;
        char chunk[512];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
            bytes.append(chunk, qsizetype(n));
        return QString::fromUtf8(bytes);
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }

    std::FILE* file_;
    int saved_ = -1;
};

QPoint at(const TimeSlider* slider, double share)
{
    return QPoint(int(slider->width() * share), slider->height() / 2);
}

// The widgets that take the focus in turn as the key is pressed `count`
// times, by object name (a widget without one by its class).
QStringList focusPath(int count, Qt::KeyboardModifiers modifiers = {})
{
    QStringList path;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        const QWidget* focus = QApplication::focusWidget();
        path << (!focus ? QStringLiteral("(none)")
                        : focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                        : focus->objectName());
    }
    return path;
}

} // namespace

class PlayerViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir copies_;

    Opened openShown(const QString& name = QStringLiteral("two-hundred.flac"))
    {
        Opened opened = open(test::shellFixture(name));
        if (!opened.window || !QTest::qWaitForWindowExposed(opened.window))
            opened.view = nullptr;
        return opened;
    }

private slots:
    void initTestCase()
    {
        test::prepareShell();
        QVERIFY(QFile::exists(test::shellFixture("two-hundred.flac")));
        QVERIFY(copies_.isValid());
    }

    void cleanup()
    {
        UserDefaults::standard().removeObjectForKey(UserDefaultKeys::appearance);
        test::closeAllDocuments();
    }

    void theLabelsShowThePositionAndWhatRemainsThroughTheMainQueue()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        QCOMPARE(o.slider()->maxValue(), o.player().duration());
        QVERIFY(spinUntil([&] { return o.remaining() == "-03:20"; }));
        QCOMPARE(o.elapsed(), "00:00");

        o.player().seekToTime(10.2);
        o.view->updateUI();
        QCOMPARE(o.elapsed(), "00:00"); // not before the queue runs
        QVERIFY(spinUntil([&] { return o.elapsed() == "00:10"; }));
        QCOMPARE(o.remaining(), "-03:10");
        QCOMPARE(o.slider()->doubleValue(), 10.2);
        // Assistive technology reads the scrubber as the label reads.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(o.slider());
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Value), "00:10");
        QCOMPARE(accessible->valueInterface()->currentValue().toDouble(), 10.2);
    }

    void keyStepsOnTheScrubberSeekThePlayer_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("paused") << false;
        QTest::newRow("playing") << true;
    }

    // As a press and a release of the mouse do: a playing player goes on
    // playing from the knob's new place, and the labels follow.
    void keyStepsOnTheScrubberSeekThePlayer()
    {
        QFETCH(bool, playing);
        const Opened o = openShown();
        QVERIFY(o.view);
        if (playing)
            QTest::mouseClick(o.view->playPauseButton(), Qt::LeftButton);
        TimeSlider* slider = o.slider();
        slider->setFocus();

        struct Step {
            Qt::Key key;
            double to;
        };
        const double start = slider->doubleValue();
        for (const Step step : {Step{Qt::Key_Right, start + 5}, Step{Qt::Key_Right, start + 10},
                                Step{Qt::Key_PageUp, start + 40}, Step{Qt::Key_Left, start + 35},
                                Step{Qt::Key_PageDown, start + 5}, Step{Qt::Key_Home, 0}}) {
            QTest::keyClick(slider, step.key);
            QCOMPARE(o.player().playing(), playing);
            // What plays is where the knob stands.
            QVERIFY2(qAbs(o.player().timeOffset() - step.to) < 0.01, qPrintable(QString::number(o.player().timeOffset())));
            QVERIFY(spinUntil([&] { return o.elapsed() == formatTime(slider->doubleValue()); }));
            QVERIFY(slider->doubleValue() >= step.to);
        }
        // A playing player that reaches the end starts again, as after a drag there.
        if (playing)
            return;
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(o.player().timeOffset(), o.player().duration());
        QVERIFY(spinUntil([&] { return o.remaining() == "00:00"; }));
        QCOMPARE(o.elapsed(), "03:20");
    }

    // Qt's scrolling of a slider moves the value by steps, like the keys.
    void theWheelOnTheScrubberSeeksThePlayer()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        TimeSlider* slider = o.slider();
        QWheelEvent wheel(at(slider, 0.5), slider->mapToGlobal(at(slider, 0.5)), {}, QPoint(0, 120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        QVERIFY(slider->doubleValue() > 0);
        QCOMPARE(o.player().timeOffset(), slider->doubleValue());
    }

    void tabAndShiftTabVisitTheVisibleControlsInTheOrderSeen()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        o.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(o.window));
        // The row of the scrubber, then the row of the buttons, left to right.
        const QStringList seen = {"timeSlider", "rewindButton", "skipBackButton", "playPauseButton",
                                  "volumeSlider", "loopButton", "exportButton"};
        o.slider()->setFocus();
        QCOMPARE(focusPath(int(seen.size())), seen.mid(1) << seen.first());
        QStringList backwards = seen;
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(focusPath(int(seen.size()), Qt::ShiftModifier), backwards);
    }

    // The labels are as wide as the file's longest time from the start, so
    // that the scrubber between them does not move when an hour is reached.
    void theScrubberStaysInPlaceWhenTheElapsedTimeReachesAnHour()
    {
        const Opened o = openShown("two-hours.flac");
        QVERIFY(o.view);
        QList<QRect> geometries;
        for (const double time : {3599.5, 3600.2}) {
            o.player().seekToTime(time);
            o.view->updateUI();
            QVERIFY(spinUntil([&] { return o.elapsed() == formatTime(time); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            geometries << o.slider()->geometry() << o.view->timeElapsedLabel()->geometry()
                       << o.view->timeRemainingLabel()->geometry();
        }
        QCOMPARE(o.elapsed(), "01:00:00");
        QCOMPARE(geometries.mid(3), geometries.mid(0, 3));
        // And each label shows its text whole.
        for (QLabel* label : {o.view->timeElapsedLabel(), o.view->timeRemainingLabel()})
            QVERIFY(label->width() >= label->sizeHint().width());
    }

    // Where the length cannot be known, nothing pretends to know it: the
    // remaining time reads "--:--", the scrubber takes no press (which
    // would seek to its only place, the start), and skipping back goes from
    // where the file plays.
    void aFileOfUnknownLengthIsNotScrubbed()
    {
        // The audio ends some 80 KB into the file; reading fails in the
        // zeros after it, before the measurement could end there.
        const test::FailingReads failing(test::shellFixture("unmeasurable.mkv"), 2 << 20);
        const Opened o = openShown("unmeasurable.mkv");
        QVERIFY(o.view);
        QVERIFY(spinUntil([&] { return !o.player().measuringDuration(); }));
        QVERIFY(failing.failures() > 0);
        QCOMPARE(o.player().duration(), 0.0);
        TimeSlider* slider = o.slider();
        QVERIFY(spinUntil([&] { return o.remaining() == "--:--"; }));
        QVERIFY(!slider->isEnabled());

        QTest::mouseClick(o.view->playPauseButton(), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return o.elapsed() == "00:01"; }));
        QCOMPARE(o.remaining(), "--:--");
        QTest::mousePress(slider, Qt::LeftButton, {}, at(slider, 0.5));
        QTest::mouseMove(slider, at(slider, 0.6));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at(slider, 0.6));
        QVERIFY(o.player().playing());
        QVERIFY(o.player().currentTime() >= 1.0);

        QTest::mouseClick(o.view->playPauseButton(), Qt::LeftButton);
        o.player().seekToTime(15);
        QString printed;
        {
            CapturedOutput output;
            QTest::mouseClick(o.control("skipBackButton"), Qt::LeftButton);
            printed = output.text();
        }
        // The seek resumed the player, so it has played on a little from 15.
        QVERIFY2(printed.startsWith("seek to "), qPrintable(printed));
        const double target = printed.mid(8).section(u'\n', 0, 0).toDouble();
        QVERIFY2(target >= 5.0 && target < 7.0, qPrintable(printed));
        QVERIFY(spinUntil([&] { return o.elapsed() == "00:05" || o.elapsed() == "00:06"; }));
        QCOMPARE(o.remaining(), "--:--");
    }

    // The window manager's maximising, as the user's resizing, changes only
    // the width: the controls would otherwise float in an empty field.
    void aMaximisedWindowKeepsItsNaturalHeight()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        const QSize natural = o.window->size();
        o.window->showMaximized();
        const int screenWidth = o.window->screen()->availableGeometry().width();
        QVERIFY(spinUntil([&] { return o.window->frameGeometry().width() == screenWidth; }));
        QVERIFY2(spinUntil([&] { return o.window->height() == natural.height(); }),
                 qPrintable(QStringLiteral("%1 high").arg(o.window->height())));
        QCOMPARE(o.window->frameGeometry().width(), screenWidth);
        QCOMPARE(o.view->view()->height(), o.view->view()->sizeHint().height());
    }

    void playingShowsThePauseImageAndRefreshesUntilPaused()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        auto* button = o.view->playPauseButton();
        QVERIFY(shows(button, o.view->playImage()));
        QVERIFY(!o.view->updateUITimer());

        QCOMPARE(button->accessibleName(), "Play");

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(o.player().playing());
        QVERIFY(o.view->updateUITimer());
        QCOMPARE(o.view->updateUITimer()->interval(), 100);
        QVERIFY(spinUntil([&] { return shows(button, o.view->pauseImage()); }));
        // Named for what the next press does.
        QCOMPARE(button->accessibleName(), "Pause");
        QVERIFY(spinUntil([&] { return o.slider()->doubleValue() > 1.0; }));
        QVERIFY(spinUntil([&] { return o.elapsed() == "00:01"; }));

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!o.player().playing());
        QVERIFY(!o.view->updateUITimer());
        QVERIFY(spinUntil([&] { return shows(button, o.view->playImage()); }));
        QCOMPARE(button->accessibleName(), "Play");
    }

    // The pause at the end of the file is written on the engine's callback thread.
    void theEndOfTheFileShowsThePlayImageAndStopsTheRefresh()
    {
        const Opened o = openShown("one-second.flac");
        QVERIFY(o.view);
        QTest::mouseClick(o.view->playPauseButton(), Qt::LeftButton);
        QVERIFY(o.view->updateUITimer());
        QVERIFY(spinUntil([&] { return !o.player().playing(); }));
        QVERIFY(spinUntil([&] { return !o.view->updateUITimer(); }));
        QVERIFY(spinUntil([&] { return shows(o.view->playPauseButton(), o.view->playImage()); }));
    }

    void aPressPausesThePlayerAndTheReleaseSeeksToTheValueAndResumes()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        QTest::mouseClick(o.view->playPauseButton(), Qt::LeftButton);
        TimeSlider* slider = o.slider();

        QTest::mousePress(slider, Qt::LeftButton, {}, at(slider, 0.5));
        QVERIFY(!o.player().playing()); // before the knob first moved
        QVERIFY(!o.view->updateUITimer());
        QTest::mouseMove(slider, at(slider, 0.6));
        const double target = slider->doubleValue();
        QVERIFY(target > 100 && target < 140);
        // The labels follow the knob; the player stays where it was.
        QCOMPARE(o.elapsed(), formatTime(target));
        QCOMPARE(o.remaining(), formatTime(-(200.7 - target)));
        QVERIFY(o.player().currentTime() < 5);

        QTest::mouseRelease(slider, Qt::LeftButton, {}, at(slider, 0.6));
        QVERIFY(o.player().playing());
        QCOMPARE(o.player().timeOffset(), target);
        QVERIFY(o.view->updateUITimer());
        QVERIFY(spinUntil([&] { return o.player().currentTime() > target; }));
        QVERIFY(spinUntil([&] { return shows(o.view->playPauseButton(), o.view->pauseImage()); }));
    }

    void aPressInAnotherDocumentsWindowLeavesThisPlayerAlone()
    {
        const Opened mine = openShown();
        QVERIFY(mine.view);
        const Opened other = open(test::copyAs("flac16.flac", copies_.path(), "other.flac"));
        QVERIFY(other.view);
        QVERIFY(QTest::qWaitForWindowExposed(other.window));
        mine.player().play();
        other.player().play();

        QTest::mousePress(other.slider(), Qt::LeftButton, {}, at(other.slider(), 0.3));
        QVERIFY(!other.player().playing());
        QVERIFY(mine.player().playing());
        QTest::mouseRelease(other.slider(), Qt::LeftButton, {}, at(other.slider(), 0.3));
        QCOMPARE(other.player().timeOffset(), other.slider()->doubleValue());
        QVERIFY(mine.player().playing());
        QCOMPARE(mine.player().timeOffset(), 0.0);
        QVERIFY(mine.view->updateUITimer());
    }

    void skipBackGoesTenSecondsBeforeTheScrubber_data()
    {
        QTest::addColumn<double>("scrubber");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<double>("position");
        QTest::newRow("before the start, paused") << 4.0 << false << "seek to -6.0\n" << 0.0;
        QTest::newRow("paused") << 14.0 << false << "seek to 4.0\n" << 4.0;
        QTest::newRow("playing") << 14.0 << true << "seek to 4.0\n" << 4.0;
    }

    void skipBackGoesTenSecondsBeforeTheScrubber()
    {
        QFETCH(double, scrubber);
        QFETCH(bool, playing);
        QFETCH(QString, asked);
        QFETCH(double, position);
        const Opened o = openShown();
        QVERIFY(o.view);
        o.player().seekToTime(scrubber);
        o.view->updateUI();
        QVERIFY(spinUntil([&] { return o.slider()->doubleValue() == scrubber; }));
        if (playing)
            QTest::mouseClick(o.view->playPauseButton(), Qt::LeftButton);

        QString printed;
        {
            CapturedOutput output;
            QTest::mouseClick(o.control("skipBackButton"), Qt::LeftButton);
            printed = output.text();
        }
        QVERIFY2(printed.startsWith(asked), qPrintable(printed));
        QCOMPARE(o.player().timeOffset(), position);
        QCOMPARE(o.player().playing(), playing);
        QCOMPARE(bool(o.view->updateUITimer()), playing);
        // Each queued image reads `playing` as it runs: the burst ends on the last state.
        const QIcon& last = playing ? o.view->pauseImage() : o.view->playImage();
        QVERIFY(spinUntil([&] { return o.slider()->doubleValue() >= position && o.elapsed() == formatTime(o.slider()->doubleValue()); }));
        QVERIFY(spinUntil([&] { return shows(o.view->playPauseButton(), last); }));
    }

    void rewindGoesBackToTheStartAndShowsIt()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        o.player().seekToTime(42);
        QTest::mouseClick(o.control("rewindButton"), Qt::LeftButton);
        QCOMPARE(o.player().timeOffset(), 0.0);
        QVERIFY(spinUntil([&] { return o.slider()->doubleValue() == 0.0 && o.remaining() == "-03:20"; }));
    }

    void theVolumeAndLoopControlsSetThePlayerAndFollowIt()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        auto* volume = o.control<QSlider>("volumeSlider");
        auto* loop = o.control("loopButton");
        QCOMPARE(volume->value(), 100);
        QVERIFY(!loop->isChecked());

        volume->setFocus();
        QTest::keyClick(volume, Qt::Key_Left);
        QCOMPARE(o.player().volume(), 0.95f);
        QCOMPARE(o.player().engine()->mainMixerNode().outputVolume(), 0.95f);
        QTest::mouseClick(loop, Qt::LeftButton);
        QVERIFY(o.player().loop());

        // As restoring a window sets them.
        o.player().setVolume(0.333f);
        o.player().setLoop(false);
        QVERIFY(spinUntil([&] { return volume->value() == 33 && !loop->isChecked(); }));
        QCOMPARE(o.player().volume(), 0.333f); // shown, not written back
    }

    void theBackgroundFollowsTheAppearanceSettingLive()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        auto& defaults = UserDefaults::standard();
        for (const QString& name : {Appearance::nameVibrantDark, Appearance::nameVibrantLight}) {
            defaults.setValue(name, UserDefaultKeys::appearance);
            QVERIFY(o.view->visualEffectView()->appearance());
            QCOMPARE(o.view->visualEffectView()->appearance()->name(), name);
            QCOMPARE(o.slider()->palette().color(QPalette::PlaceholderText),
                     Appearance::named(name)->palette().color(QPalette::PlaceholderText));
        }
        defaults.setValue(QStringLiteral("NSAppearanceNameAqua"), UserDefaultKeys::appearance);
        QVERIFY(!o.view->visualEffectView()->appearance());
    }

    void closingAPlayingWindowStopsTheSoundAndReleasesThePlayer()
    {
        const Opened o = openShown();
        QVERIFY(o.view);
        QTest::mouseClick(o.view->playPauseButton(), Qt::LeftButton);
        const std::weak_ptr<AudioPlayer> player = o.view->audioPlayer();
        const std::weak_ptr<AudioEngine> engine = o.player().engine();
        QVERIFY(spinUntil([&] { return player.lock()->currentTime() > 0.3; }));

        QVERIFY(o.window->close());
        QVERIFY(player.expired());
        QVERIFY(engine.expired());
    }

    void aDocumentWithoutAPlayerLeavesTheSceneAsItIs()
    {
        Document document;
        PlayerViewController view;
        view.setRepresentedObject(&document);
        view.loadViewIfNeeded();
        QVERIFY(!view.audioPlayer());
        view.togglePlayPause();
        view.skipBack();
        view.rewind();
        view.updateUI();
        QCoreApplication::processEvents();
        QCOMPARE(view.timeElapsedLabel()->text(), "00:00");
        QCOMPARE(view.timeRemainingLabel()->text(), "-00:00");
    }
};

LYRE_WIDGET_TEST_MAIN(PlayerViewTest)
#include "PlayerViewTest.moc"
