#include "TimeSlider.h"

#include "TimeSliderCell.h"
#include "app/Identifiers.h"
#include "core/NotificationCenter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>
#include <climits>
#include <cmath>

namespace lyre {

TimeSlider::TimeSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), cell_(std::make_unique<TimeSliderCell>(*this))
{
    connect(this, &QAbstractSlider::valueChanged, this, &TimeSlider::tickValueChanged);
    setMaxValue(0);
}

TimeSlider::~TimeSlider() = default;

void TimeSlider::setDoubleValue(double seconds)
{
    value_ = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, maxValue_);
    setTicks(ticksFor(value_));
}

void TimeSlider::setMaxValue(double seconds)
{
    maxValue_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    // Milliseconds, unless the maximum would not fit Qt's integer range.
    ticksPerSecond_ = maxValue_ > 0 ? std::min(1000.0, double(INT_MAX) / maxValue_) : 1000.0;
    value_ = std::min(value_, maxValue_);
    {
        const QScopedValueRollback guard(settingTicks_, true);
        setRange(0, ticksFor(maxValue_));
        setSingleStep(std::max(1, ticksFor(1.0)));
        setPageStep(std::max(1, ticksFor(10.0)));
    }
    setTicks(ticksFor(value_));
}

int TimeSlider::ticksFor(double seconds) const
{
    return int(std::min(std::round(seconds * ticksPerSecond_), double(INT_MAX)));
}

void TimeSlider::setTicks(int ticks)
{
    const QScopedValueRollback guard(settingTicks_, true);
    setValue(ticks);
}

void TimeSlider::tickValueChanged(int ticks)
{
    // Moved by the mouse or the keys: the tick is all there is. The last tick
    // is the maximum itself, so a drag to the end reads the whole duration.
    if (settingTicks_)
        return;
    value_ = ticks >= maximum() ? maxValue_ : ticks / ticksPerSecond_;
    if (tracking_)
        emit valueTracked();
}

void TimeSlider::mousePressEvent(QMouseEvent* event)
{
    // Only the left button scrubs; a press while another button is held is
    // part of that other gesture.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Observers run before the value first moves: the player view pauses here.
    NotificationCenter::defaultCenter().post(NotificationIdentifiers::timeSliderPressed, this);
    tracking_ = true;
    cell_->startTracking(event->position());
    QSlider::mousePressEvent(event);
    // Also when Qt does not track (an empty range), so that the release,
    // and with it the release notification, still comes here.
    event->accept();
}

void TimeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (tracking_ && event->button() == Qt::LeftButton) {
        endTracking(event->position(), true);
        event->accept();
    }
}

void TimeSlider::changeEvent(QEvent* event)
{
    // Qt ends a drag when the slider is disabled under it: tracking ends
    // without the button going up.
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && tracking_)
        endTracking({}, false);
}

void TimeSlider::endTracking(QPointF point, bool mouseIsUp)
{
    tracking_ = false;
    cell_->stopTracking(point, mouseIsUp);
}

void TimeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    cell_->draw(painter);
}

} // namespace lyre
