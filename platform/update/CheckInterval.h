#pragma once
// The interval between automatic update checks, as read from whatever the
// settings file holds. Any thread; no state.

#include <QVariant>
#include <QtGlobal>

namespace lyre {

// The range the Preferences offer, an hour to a month: the maker's server is
// not polled more than once an hour.
inline constexpr qint64 minimumCheckInterval = 3600;
inline constexpr qint64 maximumCheckInterval = 2592000;
inline constexpr qint64 defaultCheckInterval = 86400;

// Seconds within the range; a value that is not a positive number of
// seconds (text that is no number, zero, a negative or infinite one) is one day.
qint64 checkIntervalFrom(const QVariant& stored);

} // namespace lyre
