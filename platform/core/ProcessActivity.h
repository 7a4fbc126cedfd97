#pragma once
// Work that the application must not cut off by quitting on its own, as the
// Mac platform's process information lets work disable automatic
// termination. On a desktop without a tray the application quits when its
// last window closes; while an activity exists it stays, and once the last
// one has ended the handler is told, so that it can look again.
//
// An activity is held as an object: it begins when made and ends when
// destroyed.
//
// Threads: made on the main thread; the handler is set and runs there.

#include <functional>

namespace lyre {

class ProcessActivity {
public:
    ProcessActivity();
    ~ProcessActivity();
    ProcessActivity(const ProcessActivity&) = delete;
    ProcessActivity& operator=(const ProcessActivity&) = delete;

    // Activities that have begun and not ended.
    static int count();
    // Told each time the count comes back to zero.
    static void setAllEndedHandler(std::function<void()> handler);
};

} // namespace lyre
