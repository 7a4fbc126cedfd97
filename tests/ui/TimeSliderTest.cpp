// The time scrubber under real mouse and key events on a shown window: which
// notifications a click, a drag and the keys give, and in which order with
// the value; where the knob's bar lies and what its drawing leaves of the
// track.

#include "WidgetTestMain.h"
#include "app/Identifiers.h"
#include "core/NotificationCenter.h"
#include "ui/TimeSlider.h"
#include "ui/TimeSliderCell.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace lyre;

namespace {

// The notifications of one slider, each with the slider's value as it was
// when the notification came.
class NotificationLog {
public:
    // The pressed observer is keyed to the slider and the released one to slider.cell(). Each
    // lambda captures this, so both observers must be removed before the log is destroyed.
    explicit NotificationLog(TimeSlider& slider) : slider_(slider)
    {
        auto& center = NotificationCenter::defaultCenter();
        pressed_ = center.addObserver(NotificationIdentifiers::timeSliderPressed, &slider,
                                      [this](const Notification&) { record("pressed"); });
        released_ = center.addObserver(NotificationIdentifiers::timeSliderReleased, slider.cell(),
                                       [this](const Notification&) { record("released"); });
    }
    // Each test keeps its log as a local, so the observers go before cleanup deletes the slider.
    // Without this, a later notification would call into a destroyed log.
    ~NotificationLog()
    {
        NotificationCenter::defaultCenter().removeObserver(pressed_);
        NotificationCenter::defaultCenter().removeObserver(released_);
    }

    QStringList names() const { return names_; }
    QList<double> values() const { return values_; }

private:
    // Reading the value at the moment of the notification lets a test tell whether the value moved
    // before or after a press or release.
    void record(const QString& name)
    {
        names_ << name;
        values_ << slider_.doubleValue();
    }

    TimeSlider& slider_;
    // Zero until the constructor stores the handles that addObserver returns.
    NotificationCenter::Handle pressed_ = 0, released_ = 0;
    QStringList names_;
    QList<double> values_;
};

} // namespace

class TimeSliderTest : public QObject {
    Q_OBJECT

private:
    // Owns the layout and the slider through Qt parenting. Resetting it deletes the slider, so
    // slider_ is only valid between init and cleanup.
    std::unique_ptr<QWidget> window_;
    TimeSlider* slider_ = nullptr;

    // A point on the slider's middle line at a share of its width.
    QPoint at(double share) const { return QPoint(int(slider_->width() * share), slider_->height() / 2); }

private slots:
    // Each test gets a fresh, shown window with a maximum of 100, so a point at share s of the
    // slider's width reads roughly as the value 100 × s. Waiting for exposure means the
    // synthesized events reach a window that is on screen.
    void init()
    {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window_.get());
        slider_ = new TimeSlider(window_.get());
        layout->addWidget(slider_);
        // The layout's margins make the slider narrower than the window, which is why at()
        // measures the slider and not the window.
        window_->resize(400, 40);
        slider_->setMaxValue(100);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() { window_.reset(); }

    // Without tracking, Qt sets the value only as the drag ends.
    void aClickGivesOnePressThenOneReleaseThatSeesTheFinalValue_data()
    {
        QTest::addColumn<bool>("tracking");
        QTest::newRow("value follows the mouse") << true;
        QTest::newRow("value set at the end") << false;
    }

    // Runs with tracking both on and off. In both, the press must come while the value is still 0,
    // and the release after it has reached about 75.
    void aClickGivesOnePressThenOneReleaseThatSeesTheFinalValue()
    {
        QFETCH(bool, tracking);
        slider_->setTracking(tracking);
        NotificationLog log(*slider_);
        QTest::mousePress(slider_, Qt::LeftButton, {}, at(0.75));
        QTest::mouseRelease(slider_, Qt::LeftButton, {}, at(0.75));

        QCOMPARE(log.names(), QStringList({"pressed", "released"}));
        // Pressed before the value moved; released with the value in place.
        QCOMPARE(log.values().at(0), 0.0);
        // The value must be within 3 of 75, since a click at three quarters of the width maps to
        // about three quarters of the range; a failure prints the value read.
        QVERIFY2(qAbs(log.values().at(1) - 75) < 3, qPrintable(QString::number(log.values().at(1))));
        // The release saw the final value, so nothing moves the value after the released
        // notification.
        QCOMPARE(log.values().at(1), slider_->doubleValue());
    }

    // One press at 10% and five moves ending at 90% must still give just one pressed and one
    // released notification.
    void aDragGivesOnePressAtItsStartAndOneReleaseAtItsEnd()
    {
        NotificationLog log(*slider_);
        QList<double> tracked;
        // Collects the value each time valueTracked is emitted. It is read inside the handler, so
        // the list shows the value was already set when the signal came.
        connect(slider_, &TimeSlider::valueTracked, this, [&] { tracked << slider_->doubleValue(); });
        QTest::mousePress(slider_, Qt::LeftButton, {}, at(0.1));
        for (double share : {0.2, 0.4, 0.6, 0.8, 0.9})
            QTest::mouseMove(slider_, at(share));
        QTest::mouseRelease(slider_, Qt::LeftButton, {}, at(0.9));

        QCOMPARE(log.names(), QStringList({"pressed", "released"}));
        QVERIFY(qAbs(log.values().at(1) - 90) < 3);
        // The slider's action follows the knob all along the drag, each time
        // with the value already moved.
        QCOMPARE(tracked.size(), 6);
        // Six emissions are the press and the five moves, so the first one, near 10, comes from
        // the press itself.
        QVERIFY(qAbs(tracked.first() - 10) < 3);
        QCOMPARE(tracked.last(), slider_->doubleValue());
    }

    // A maximum with a fraction: dragging beyond the right end must give 200.7 with its fraction
    // kept.
    void aDragPastTheEndReadsTheWholeMaximum()
    {
        slider_->setMaxValue(200.7);
        QTest::mousePress(slider_, Qt::LeftButton, {}, at(0.5));
        // The move goes 50 pixels past the widget's width, so the value must be held at the
        // maximum.
        QTest::mouseMove(slider_, QPoint(slider_->width() + 50, slider_->height() / 2));
        QTest::mouseRelease(slider_, Qt::LeftButton, {}, QPoint(slider_->width() + 50, slider_->height() / 2));
        QCOMPARE(slider_->doubleValue(), 200.7);
    }

    // Keys and the wheel step the value and say so; code only sets it.
    void keysAndCodeMoveTheValueWithoutNotifications()
    {
        // None of the keys below, nor the code's setter, may post a pressed or released
        // notification or emit valueTracked; only valueStepped counts.
        NotificationLog log(*slider_);
        QSignalSpy tracked(slider_, &TimeSlider::valueTracked);
        QSignalSpy stepped(slider_, &TimeSlider::valueStepped);
        slider_->setFocus();
        // On this 0 to 100 range, Right adds 5 and PageUp adds 30: 0 → 5 → 35. End then goes to
        // 100, which is the third step.
        QTest::keyClick(slider_, Qt::Key_Right);
        QCOMPARE(slider_->doubleValue(), 5.0);
        QTest::keyClick(slider_, Qt::Key_PageUp);
        QCOMPARE(slider_->doubleValue(), 35.0);
        QTest::keyClick(slider_, Qt::Key_End);
        QCOMPARE(slider_->doubleValue(), 100.0);
        QTest::keyClick(slider_, Qt::Key_End); // already there: no step
        QCOMPARE(stepped.count(), 3);
        // 42.25 lies off every key step, so it shows the setter keeps the value as given while
        // stepped stays at 3.
        slider_->setDoubleValue(42.25);
        QCOMPARE(slider_->doubleValue(), 42.25);
        QCOMPARE(stepped.count(), 3);
        QVERIFY(log.names().isEmpty());
        QCOMPARE(tracked.count(), 0);

        // While the mouse drags, its release ends the gesture, not a key.
        QTest::mousePress(slider_, Qt::LeftButton, {}, at(0.5));
        // Left pressed during the mouse drag must not count as a step: the count is still 3 after
        // the release.
        QTest::keyClick(slider_, Qt::Key_Left);
        QTest::mouseRelease(slider_, Qt::LeftButton, {}, at(0.5));
        QCOMPARE(stepped.count(), 3);
    }

    // The accessibility interface reports a slider. Its value text is the number until
    // setValueText gives the shown time, and its maximum follows setMaxValue.
    void assistiveTechnologyReadsTheShownTimeAndStepsLikeAKey()
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider_);
        QVERIFY(accessible && accessible->valueInterface());
        QCOMPARE(accessible->role(), QAccessible::Slider);
        slider_->setDoubleValue(75.5);
        QCOMPARE(accessible->text(QAccessible::Value), "75.5"); // seconds until a text is given
        slider_->setValueText(QStringLiteral("01:15"));
        QCOMPARE(accessible->text(QAccessible::Value), "01:15");
        QCOMPARE(accessible->valueInterface()->maximumValue().toDouble(), 100.0);

        QSignalSpy stepped(slider_, &TimeSlider::valueStepped);
        // A value set by assistive technology moves the slider and counts as one valueStepped, as
        // a key would.
        accessible->valueInterface()->setCurrentValue(20.0);
        QCOMPARE(slider_->doubleValue(), 20.0);
        QCOMPARE(stepped.count(), 1);
    }

    // Disabling and enabling the slider mid-drag ends the tracking. The release that follows is no
    // longer part of the gesture, so only pressed is logged.
    void trackingThatEndsWithoutTheButtonUpGivesNoRelease()
    {
        NotificationLog log(*slider_);
        QTest::mousePress(slider_, Qt::LeftButton, {}, at(0.3));
        QTest::mouseMove(slider_, at(0.5));
        slider_->setEnabled(false);
        slider_->setEnabled(true);
        QTest::mouseRelease(slider_, Qt::LeftButton, {}, at(0.5));
        QCOMPARE(log.names(), QStringList({"pressed"}));
    }

    // Right and middle buttons press and release at 60% with no notification, and the value stays
    // at 0.
    void otherButtonsNeitherScrubNorNotify()
    {
        NotificationLog log(*slider_);
        for (auto button : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(slider_, button, {}, at(0.6));
            QTest::mouseRelease(slider_, button, {}, at(0.6));
        }
        QVERIFY(log.names().isEmpty());
        QCOMPARE(slider_->doubleValue(), 0.0);
    }

    // With a maximum of 0 a click cannot move the value, but the pressed notification still gets
    // its released partner.
    void anEmptyRangeStillPairsThePressWithARelease()
    {
        slider_->setMaxValue(0);
        NotificationLog log(*slider_);
        QTest::mouseClick(slider_, Qt::LeftButton, {}, at(0.5));
        QCOMPARE(log.names(), QStringList({"pressed", "released"}));
        QCOMPARE(slider_->doubleValue(), 0.0);
    }

    void theBarForAKnobRectangle_data()
    {
        QTest::addColumn<QRectF>("knob");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("bar");
        // The bar is 3 wide and 15 high, centred in the knob: its top is 2 + (21 − 15) / 2 = 5.
        // Its left edge runs from left + 3 at ratio 0 to the knob's right edge at ratio 1, here 13
        // to 21, so ratio 0.5 gives 17.
        QTest::newRow("at 0, 3 inside the left edge") << QRectF(10, 2, 11, 21) << 0.0 << QRect(13, 5, 3, 15);
        QTest::newRow("at the maximum, on the right edge") << QRectF(10, 2, 11, 21) << 1.0 << QRect(21, 5, 3, 15);
        QTest::newRow("half way, full width less 3") << QRectF(10, 2, 11, 21) << 0.5 << QRect(17, 5, 3, 15);
        // Left is 3 + 0.5 × (20 − 3) = 11.5 and top is (16 − 15) / 2 = 0.5; both go up, to 12 and
        // 1.
        QTest::newRow("half pixels go to the nearest") << QRectF(0, 0, 20, 16) << 0.5 << QRect(12, 1, 3, 15);
        // Left is 0.3 + 3 + 0.25 × 13 = 6.55, rounded to 7; top is 0.2 + (15.4 − 15) / 2 = 0.4,
        // rounded to 0.
        QTest::newRow("fractional knob") << QRectF(0.3, 0.2, 16, 15.4) << 0.25 << QRect(7, 0, 3, 15);
    }

    void theBarForAKnobRectangle()
    {
        QFETCH(QRectF, knob);
        QFETCH(double, ratio);
        QFETCH(QRect, bar);
        const auto drawn = TimeSliderCell::knobBar(knob, ratio);
        QCOMPARE(drawn.bar, bar);
        // The cleared rectangle is the bar with one more column on each side; for the first row
        // that is (12, 5, 5, 15).
        QCOMPARE(drawn.cleared, bar.adjusted(-1, 0, 1, 0));
    }

    // The same rule on the live cell: the bar starts 3 inside the knob at 0 and reaches the knob's
    // right edge at the maximum of 100.
    void theBarRunsFromThreeInsideTheKnobAtZeroToItsRightEdgeAtTheMaximum()
    {
        TimeSliderCell& cell = *slider_->cell();
        slider_->setDoubleValue(0);
        QCOMPARE(cell.knobBar().bar.left(), cell.knobRect().left() + 3);
        slider_->setDoubleValue(100);
        QCOMPARE(cell.knobBar().bar.left(), cell.knobRect().left() + cell.knobRect().width());
        // With no range, the bar stands at the start.
        slider_->setMaxValue(0);
        QCOMPARE(cell.knobBar().bar.left(), cell.knobRect().left() + 3);
    }

    void theBarIsDrawnInTheSecondaryLabelColourWithTheTrackClearedBesideIt()
    {
        QPalette palette = slider_->palette();
        // The secondary label colour is the palette's PlaceholderText. A half-transparent red
        // makes the bar's pixels easy to tell apart from the track's.
        palette.setColor(QPalette::PlaceholderText, QColor(255, 0, 0, 140));
        slider_->setPalette(palette);
        slider_->setDoubleValue(50);
        QImage image(slider_->size(), QImage::Format_ARGB32_Premultiplied);
        // The image starts transparent, and render() gets only DrawChildren without
        // DrawWindowBackground, so the columns the slider clears read alpha 0.
        image.fill(Qt::transparent);
        slider_->render(&image, {}, {}, QWidget::DrawChildren);

        // Read from the cell after rendering, so the pixels checked are at the place the drawing
        // used.
        const QRect bar = slider_->cell()->knobBar().bar;
        const int y = bar.center().y();
        const QColor middle = image.pixelColor(bar.center());
        // The bar's centre pixel carries the palette colour with its own alpha of 140, with
        // nothing of the track mixed in.
        QCOMPARE(middle.alpha(), 140);
        QCOMPARE(middle.red(), 255);
        QCOMPARE(middle.green(), 0);
        // One transparent column on each side; the track goes on beyond them.
        QCOMPARE(image.pixelColor(bar.left() - 1, y).alpha(), 0);
        QCOMPARE(image.pixelColor(bar.right() + 1, y).alpha(), 0);
        QVERIFY(image.pixelColor(bar.left() - 4, y).alpha() > 0);
        QVERIFY(image.pixelColor(bar.right() + 4, y).alpha() > 0);
    }
};

LYRE_WIDGET_TEST_MAIN(TimeSliderTest)
#include "TimeSliderTest.moc"
