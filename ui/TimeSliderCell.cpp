/*
 * Turns a press into the start of a drag and draws the slider as a thin bar over Qt's track. At a
 * press beside the knob, it moves the slider's value to the pixel under the point, so that Qt's
 * own drag takes over from there. At a release with the button up, it posts the release
 * notification. Every geometry query rebuilds Qt's style option from the slider's current state,
 * so the knob rectangle always follows the current value. Drawing clips a gap out of the groove
 * before Qt paints it, then paints the bar on top.
 */
#include "TimeSliderCell.h"

#include "TimeSlider.h"
#include "app/Identifiers.h"
#include "core/NotificationCenter.h"
#include "ui/Appearance.h"

#include <QPainter>
#include <QStyle>
#include <cmath>

namespace lyre {

namespace {

// Halves round up: 2.5 gives 3, and -2.5 gives -2.
int nearestWhole(double edge)
{
    return int(std::floor(edge + 0.5));
}

QPalette paletteOfState(const QWidget& widget)
{
    QPalette palette = widget.palette();
    // Disabled wins over the window's state, so a disabled slider in an active window still uses
    // the Disabled group.
    if (!widget.isEnabled())
        palette.setCurrentColorGroup(QPalette::Disabled);
    else
        palette.setCurrentColorGroup(widget.isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    return palette;
}

} // namespace

TimeSliderCell::TimeSliderCell(TimeSlider& controlView) : slider_(controlView) {}

bool TimeSliderCell::startTracking(QPointF point)
{
    const QStyleOptionSlider option = styleOption();
    const QStyle* style = slider_.style();
    const QPoint at = point.toPoint();
    const bool onKnob =
        style->hitTestComplexControl(QStyle::CC_Slider, &option, at, &slider_) == QStyle::SC_SliderHandle;
    // On the knob, Qt drags by itself; with an empty range, there is no value to map a pixel to.
    if (onKnob || option.maximum == option.minimum)
        return true;
    // Qt's own mapping of a pixel to a value, with the knob's centre on the point.
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider_);
    const QRect knob = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider_);
    const bool horizontal = option.orientation == Qt::Horizontal;
    const int knobLength = horizontal ? knob.width() : knob.height();
    const int start = horizontal ? groove.left() : groove.top();
    // The travel of the knob's left edge. A groove from 0 to 199 with a 20-pixel knob gives 180; a
    // press at x 100, with the centre offset 9, maps position 91 to 91/180 of the range.
    const int span = (horizontal ? groove.right() : groove.bottom()) - knobLength + 1 - start;
    const int centre = horizontal ? knob.center().x() - knob.left() : knob.center().y() - knob.top();
    const int position = (horizontal ? at.x() : at.y()) - centre - start;
    // Down first, so that the jump reaches the slider's observers as a move.
    slider_.setSliderDown(true);
    slider_.setSliderPosition(
        QStyle::sliderValueFromPosition(option.minimum, option.maximum, position, span, option.upsideDown));
    return true;
}

void TimeSliderCell::stopTracking(QPointF, bool mouseIsUp)
{
    // This is false when the slider was disabled mid-drag, and then no release is posted.
    if (mouseIsUp)
        NotificationCenter::defaultCenter().post(NotificationIdentifiers::timeSliderReleased, this);
}

TimeSliderCell::KnobBar TimeSliderCell::knobBar(const QRectF& knobRect, double ratio)
{
    // The full width less 3, not the inset width, so that the bar reaches
    // the knob rectangle's right edge at the maximum.
    const double left = knobRect.x() + 3 + (knobRect.width() - 3) * ratio;
    const double top = knobRect.y() + knobRect.height() * 0.5 - 7.5;
    // For a knob at (10, 0) of 20 by 20 at ratio 0.5: left 21.5 becomes 22 and top 2.5 becomes 3,
    // so the bar is (22, 3, 3, 15) and the gap is (21, 3, 5, 15).
    const QRect bar(nearestWhole(left), nearestWhole(top), 3, 15);
    return {bar, bar.adjusted(-1, 0, 1, 0)};
}

QRect TimeSliderCell::knobRect() const
{
    const QStyleOptionSlider option = styleOption();
    return slider_.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider_);
}

TimeSliderCell::KnobBar TimeSliderCell::knobBar() const
{
    return knobBar(knobRect(), ratio());
}

void TimeSliderCell::draw(QPainter& painter) const
{
    QStyleOptionSlider option = styleOption();
    // The knob rectangle is taken before the handle is dropped from the sub-controls, so Qt paints
    // no handle and only the bar marks the value.
    const QRect knob = slider_.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider_);
    option.subControls = QStyle::SC_SliderGroove;
    if (option.tickPosition != QSlider::NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    painter.save();
    painter.setClipRegion(QRegion(slider_.rect()).subtracted(knobBar(knob, ratio()).cleared));
    slider_.style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, &slider_);
    painter.restore();
    drawKnob(painter, knob);
}

void TimeSliderCell::drawKnob(QPainter& painter, const QRect& knobRect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(secondaryLabelColor(paletteOfState(slider_)));
    painter.drawRoundedRect(QRectF(knobBar(knobRect, ratio()).bar), 1.5, 1.5);
    painter.restore();
}

QStyleOptionSlider TimeSliderCell::styleOption() const
{
    QStyleOptionSlider option;
    slider_.initStyleOption(&option);
    return option;
}

double TimeSliderCell::ratio() const
{
    // For example, 30 s of 120 s gives 0.25.
    return slider_.maxValue() > 0 ? slider_.doubleValue() / slider_.maxValue() : 0.0;
}

} // namespace lyre
