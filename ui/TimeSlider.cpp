#include "TimeSlider.h"

#include "TimeSliderCell.h"
#include "app/Identifiers.h"
#include "core/NotificationCenter.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>
#include <climits>
#include <cmath>

namespace lyre {

namespace {

constexpr double singleStepSeconds = 5.0;
constexpr double pageStepSeconds = 30.0;

QAccessibleInterface* accessibleTimeSlider(const QString& className, QObject* object);

} // namespace

TimeSlider::TimeSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), cell_(std::make_unique<TimeSliderCell>(*this))
{
    connect(this, &QAbstractSlider::valueChanged, this, &TimeSlider::tickValueChanged);
    setMaxValue(0);
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleTimeSlider), true);
    Q_UNUSED(accessibleInstalled);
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
        setSingleStep(std::max(1, ticksFor(singleStepSeconds)));
        setPageStep(std::max(1, ticksFor(pageStepSeconds)));
    }
    setTicks(ticksFor(value_));
}

QString TimeSlider::valueText() const
{
    return valueText_.isEmpty() ? QString::number(value_) : valueText_;
}

void TimeSlider::setValueText(const QString& text)
{
    if (text == valueText_)
        return;
    valueText_ = text;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value_);
        QAccessible::updateAccessibility(&event);
    }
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

template <typename Handle>
void TimeSlider::stepping(Handle handle)
{
    const int before = value();
    handle();
    if (!tracking_ && value() != before)
        emit valueStepped();
}

void TimeSlider::keyPressEvent(QKeyEvent* event)
{
    stepping([&] { QSlider::keyPressEvent(event); });
}

void TimeSlider::wheelEvent(QWheelEvent* event)
{
    stepping([&] { QSlider::wheelEvent(event); });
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

// What assistive technology reads and sets: the value as its label shows
// it, and in seconds. A value set from there is a step like a key's.
class TimeSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TimeSliderAccessible(TimeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        return type == QAccessible::Value ? slider().valueText() : QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return slider().doubleValue(); }
    void setCurrentValue(const QVariant& value) override
    {
        slider().stepping([&] { slider().setDoubleValue(value.toDouble()); });
    }
    QVariant maximumValue() const override { return slider().maxValue(); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return singleStepSeconds; }

private:
    TimeSlider& slider() const { return *static_cast<TimeSlider*>(widget()); }
};

namespace {

QAccessibleInterface* accessibleTimeSlider(const QString& className, QObject* object)
{
    if (className == QLatin1String(TimeSlider::staticMetaObject.className()))
        if (auto* slider = qobject_cast<TimeSlider*>(object))
            return new TimeSliderAccessible(slider);
    return nullptr;
}

} // namespace

} // namespace lyre
