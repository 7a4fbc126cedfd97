#include "ProcessActivity.h"

#include "MainQueue.h"

#include <atomic>

namespace lyre {

namespace {

// Atomic all the same: an activity whose owner is let go of on a worker
// thread at the end of the run may end there.
std::atomic<int> running{0};

std::function<void()>& allEndedHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

ProcessActivity::ProcessActivity()
{
    ++running;
}

ProcessActivity::~ProcessActivity()
{
    if (--running != 0)
        return;
    if (MainQueue::isMainThread()) {
        if (allEndedHandler())
            allEndedHandler()();
    } else {
        MainQueue::async([] {
            if (running == 0 && allEndedHandler())
                allEndedHandler()();
        });
    }
}

int ProcessActivity::count()
{
    return running.load();
}

void ProcessActivity::setAllEndedHandler(std::function<void()> handler)
{
    allEndedHandler() = std::move(handler);
}

} // namespace lyre
