/*
 * Works on the magnitude as whole seconds, splits it into fields by integer division, and puts the
 * sign in front as text.
 */
#include "FormatTime.h"

#include <cmath>
#include <cstdint>

namespace lyre {

QString formatTime(double seconds)
{
    // 2^63 itself does not fit a signed 64-bit count.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || std::fabs(seconds) >= limit)
        return QStringLiteral("--:--");
    // Truncating the magnitude keeps -0.5 at zero while the prefix still shows the sign; 3725.9
    // gives 3725, read as 01:02:05.
    const long long whole = std::int64_t(std::fabs(seconds));
    const char* prefix = seconds < 0 ? "-" : "";
    if (whole < 3600)
        return QString::asprintf("%s%02lld:%02lld", prefix, whole / 60, whole % 60);
    return QString::asprintf("%s%02lld:%02lld:%02lld", prefix, whole / 3600, whole / 60 % 60, whole % 60);
}

} // namespace lyre
