#pragma once
// The text of the player view's time labels: minutes and seconds, with hours
// in front from one hour on, each field at least two digits ("03:10",
// "01:02:05", "100:00:00"), truncated toward zero and prefixed with "-" for
// a negative time (so -0.5 reads "-00:00", while -0.0 reads "00:00").
// A time that is not a finite number, or too large for whole seconds to
// count, reads "--:--". Any thread.

#include <QString>

namespace lyre {

QString formatTime(double seconds);

} // namespace lyre
