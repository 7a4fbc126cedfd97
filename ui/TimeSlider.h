#pragma once
// The time scrubber of the player view: a horizontal slider whose value is
// the playback position in seconds. It posts "TimeSliderPressedNotification"
// (object: the slider) at every press of the left button, before tracking
// starts, so that observers pause the player before the value first moves;
// its cell posts "TimeSliderReleasedNotification" when tracking ends with the
// button up. Keys and code move the value without either notification.
//
// Qt has no cells: the slider hands the start and end of its tracking and
// the drawing of its knob to its TimeSliderCell. The slider knows nothing of
// players or documents.
//
// Threads: the main thread only, like every widget.

#include <QSlider>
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

signals:
    // The slider's action, sent while the mouse moves the value (from the
    // press on), after doubleValue has changed. Keys and code send none.
    void valueTracked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TimeSliderCell;

    int ticksFor(double seconds) const;
    void tickValueChanged(int ticks);
    void endTracking(QPointF point, bool mouseIsUp);
    void setTicks(int ticks);

    std::unique_ptr<TimeSliderCell> cell_;
    double value_ = 0;
    double maxValue_ = 0;
    double ticksPerSecond_ = 1000;
    bool tracking_ = false;
    bool settingTicks_ = false;
};

} // namespace lyre
