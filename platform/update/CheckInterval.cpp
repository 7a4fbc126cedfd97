#include "CheckInterval.h"

#include <algorithm>
#include <cmath>

namespace lyre {

qint64 checkIntervalFrom(const QVariant& stored)
{
    // Read as a double, so that a number too large for an integer is still a
    // number (a month), never one that wraps round into a few milliseconds.
    bool ok = false;
    const double seconds = stored.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return defaultCheckInterval;
    return qint64(std::clamp(seconds, double(minimumCheckInterval), double(maximumCheckInterval)));
}

} // namespace lyre
