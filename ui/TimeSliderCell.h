#pragma once
// The cell of a TimeSlider: the end of its mouse tracking, which posts
// "TimeSliderReleasedNotification" (object: the cell) when the button went
// up, and the drawing of its knob as a thin upright bar in the palette's
// secondary text colour, with a one-pixel gap cut into the track on each
// side so that what lies beneath the slider shows through.
//
// The slider makes its own cell and owns it. Threads: the main thread only.

#include <QRect>
#include <QStyleOptionSlider>

class QPainter;

namespace lyre {

class TimeSlider;

class TimeSliderCell {
public:
    explicit TimeSliderCell(TimeSlider& controlView);
    TimeSliderCell(const TimeSliderCell&) = delete;
    TimeSliderCell& operator=(const TimeSliderCell&) = delete;

    TimeSlider& controlView() const { return slider_; }

    // Called by the slider at a press, before Qt's own tracking. Qt drags
    // only a press on its handle (elsewhere it pages), so a press beside the
    // knob first moves the value under the point. Always true: tracking
    // always begins.
    bool startTracking(QPointF point);
    // Called by the slider once Qt has finished tracking and the final value
    // is set. Posts the release only when the button went up.
    void stopTracking(QPointF stopPoint, bool mouseIsUp);

    // The bar and the gap around it for a knob rectangle, whose left edge
    // moves from x + 3 at a ratio of 0 to x + w at 1: 3 by 15 pixels,
    // centred vertically, every edge on its nearest whole pixel; the gap is
    // one pixel wider on each side.
    struct KnobBar {
        QRect bar;
        QRect cleared;
    };
    static KnobBar knobBar(const QRectF& knobRect, double ratio);

    // Qt's handle rectangle for the slider's current value, and the bar in it.
    QRect knobRect() const;
    KnobBar knobBar() const;

    // The slider's whole drawing: Qt's track with the gap left out, then the
    // knob. A widget cannot clear its pixels through to its parent, so the
    // gap is cut from the track as it is drawn rather than cleared after.
    void draw(QPainter& painter) const;
    // The bar in the secondary label colour of the slider's palette, in the
    // colour group of its state, so that it follows the window's appearance.
    void drawKnob(QPainter& painter, const QRect& knobRect) const;

private:
    QStyleOptionSlider styleOption() const;
    // Value over maximum; 0 when the maximum is 0.
    double ratio() const;

    TimeSlider& slider_;
};

} // namespace lyre
