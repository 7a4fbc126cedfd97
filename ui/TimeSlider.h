#pragma once
// The time scrubber of the player view: a horizontal slider whose value is
// the playback position in seconds. It posts "TimeSliderPressedNotification"
// (object: the slider) at every press of the left button, before tracking
// starts, so that observers pause the player before the value first moves;
// its cell posts "TimeSliderReleasedNotification" when tracking ends with the
// button up. Keys, the wheel and code move the value without either
// notification; a step of the keys or the wheel is announced as
// valueStepped instead, so that what the knob shows can be made what plays.
//
// Qt has no cells: the slider hands the start and end of its tracking and
// the drawing of its knob to its TimeSliderCell. The slider knows nothing of
// players or documents.
//
// Threads: the main thread only, like every widget.

#include <QSlider>
#include <QString>
#include <memory>

namespace lyre {

class TimeSliderCell;

class TimeSlider : public QSlider {
    Q_OBJECT

public:
    explicit TimeSlider(QWidget* parent = nullptr);
    ~TimeSlider() override;

    TimeSliderCell* cell() const { return cell_.get(); }

    // Seconds. The minimum is 0. QSlider counts in integer ticks, so the
    // value and the maximum are kept as doubles beside them: a value set by
    // code reads back exactly; one set by the mouse or the keys has the
    // precision of a tick (a millisecond for anything shorter than 24 days).
    double doubleValue() const { return value_; }
    void setDoubleValue(double seconds);
    double maxValue() const { return maxValue_; }
    // A maximum that is not a positive finite number becomes 0.
    void setMaxValue(double seconds);

    // The value as the user reads it beside the slider (the elapsed time's
    // label), which assistive technology is given as the slider's value.
    // Until it is set, the value in seconds.
    QString valueText() const;
    void setValueText(const QString& text);

signals:
    // The slider's action, sent while the mouse moves the value (from the
    // press on), after doubleValue has changed. Keys and code send none.
    void valueTracked();
    // A key (arrows: 5 s, Page Up and Down: 30 s, Home, End) or the wheel
    // has moved the value, which doubleValue now reads; not while the mouse
    // tracks, whose release ends the gesture instead.
    void valueStepped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TimeSliderCell;
    friend class TimeSliderAccessible;

    int ticksFor(double seconds) const;
    void tickValueChanged(int ticks);
    void endTracking(QPointF point, bool mouseIsUp);
    void setTicks(int ticks);
    // Runs Qt's handling of a key or wheel event and tells of a step it made.
    template <typename Handle>
    void stepping(Handle handle);

    std::unique_ptr<TimeSliderCell> cell_;
    double value_ = 0;
    double maxValue_ = 0;
    double ticksPerSecond_ = 1000;
    QString valueText_;
    bool tracking_ = false;
    bool settingTicks_ = false;
};

} // namespace lyre
