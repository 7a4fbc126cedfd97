#pragma once
// A determinate progress bar whose values are real numbers between a minimum
// and a maximum (0.0 and 1.0 unless set otherwise), as the Mac platform's
// progress indicators take them: callers set shares, not steps. A value
// outside the range shows as the nearer end; one that is not a number is
// ignored.
//
// Threads: main thread only.

#include <QProgressBar>

namespace lyre {

class ProgressIndicator : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    // The value as set, before it was clamped for drawing.
    double doubleValue() const { return value_; }
    void setDoubleValue(double value);

    double minValue() const { return min_; }
    void setMinValue(double min);
    double maxValue() const { return max_; }
    void setMaxValue(double max);

private:
    void updateBar();

    double value_ = 0.0;
    double min_ = 0.0;
    double max_ = 1.0;
};

} // namespace lyre
