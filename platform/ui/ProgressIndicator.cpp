/*
 * Maps a real value within [min_, max_] onto the inherited integer bar of Steps steps. Each setter
 * stores its argument and then calls updateBar, which recomputes the bar's position from all three
 * values.
 */
#include "ProgressIndicator.h"

#include <algorithm>
#include <cmath>

namespace lyre {

namespace {

// Steps of the underlying bar: finer than any bar is wide.
constexpr int Steps = 10000;

} // namespace

ProgressIndicator::ProgressIndicator(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, Steps);
    setTextVisible(false);
    updateBar();
}

void ProgressIndicator::setDoubleValue(double value)
{
    if (std::isnan(value))
        return;
    value_ = value;
    updateBar();
}

void ProgressIndicator::setMinValue(double min)
{
    if (std::isfinite(min))
        min_ = min;
    updateBar();
}

void ProgressIndicator::setMaxValue(double max)
{
    if (std::isfinite(max))
        max_ = max;
    updateBar();
}

void ProgressIndicator::updateBar()
{
    // An empty or inverted range (max_ <= min_) shows an empty bar instead of dividing by zero or
    // by a negative width.
    if (!(max_ > min_)) {
        setValue(0);
        return;
    }
    const double share = std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
    // Example: value 0.25 in [0, 1] gives 0.25 * 10000 = 2500.
    setValue(int(std::lround(share * Steps)));
}

} // namespace lyre
