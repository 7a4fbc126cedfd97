/*
 * Implements the state an engine's render thread shares with its control threads and its callback
 * thread. The render thread raises passes_ once when a pass begins and once when it ends, so an
 * odd count means a pass is running; waitForPassInProgress spins on that count. Render time,
 * sample rate and the playing-node count are lone atomics. Control threads reach the callback
 * thread through wake(), which sets wakePending_ under wakeMutex_. waitForWork picks a timed or
 * untimed wait from the rendering and playing state, then clears the flag and counts the wake-up.
 */
#include "EngineRenderState.h"

#include <thread>

namespace lyre {

static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<double>::is_always_lock_free);

void EngineRenderState::waitForPassInProgress() const noexcept
{
    const std::uint64_t seen = passes_.load(std::memory_order_seq_cst);
    // Even means no pass is running, so nothing needs waiting for. With seen = 5 the loop ends
    // once endPass raises the count to 6.
    if (seen % 2 == 0)
        return;
    // A pass is short and lock-free; yielding lets it finish even on one core.
    while (passes_.load(std::memory_order_seq_cst) == seen)
        std::this_thread::yield();
}

void EngineRenderState::setRendering(bool rendering, double sampleRate)
{
    // The rate and zeroed count are stored before the release store of rendering_, so a reader
    // that acquires rendering_ as true sees both.
    if (rendering) {
        sampleRate_.store(sampleRate, std::memory_order_relaxed);
        renderedFrames_.store(0, std::memory_order_relaxed);
    }
    rendering_.store(rendering, std::memory_order_release);
    wake();
}

std::optional<std::int64_t> EngineRenderState::renderedFrames() const
{
    if (!rendering_.load(std::memory_order_acquire))
        return std::nullopt;
    return renderedFrames_.load(std::memory_order_relaxed);
}

void EngineRenderState::nodeStartedPlaying()
{
    playingNodes_.fetch_add(1, std::memory_order_acq_rel);
    wake();
}

void EngineRenderState::nodeStoppedPlaying()
{
    playingNodes_.fetch_sub(1, std::memory_order_acq_rel);
    wake();
}

void EngineRenderState::waitForWork(bool watchWhileResting)
{
    std::unique_lock lock(wakeMutex_);
    // A wake() made before this wait starts leaves wakePending_ true, so the wait returns at once
    // and the wake is not lost.
    const auto woken = [this] { return wakePending_; };
    // Read under wakeMutex_: a node that starts playing after this reading
    // wakes the wait below.
    const bool rendering = rendering_.load(std::memory_order_acquire);
    if (rendering && anyNodePlaying()) {
        wakeCondition_.wait_for(lock, PollInterval, woken);
    } else if (rendering && watchWhileResting) {
        wakeCondition_.wait_for(lock, RestWatchInterval, woken);
    } else {
        // Only the untimed wait marks sleeping_, which is what callbackThreadSleeps reports.
        sleeping_ = true;
        wakeCondition_.wait(lock, woken);
        sleeping_ = false;
    }
    wakePending_ = false;
    ++wakeUps_;
}

void EngineRenderState::wake()
{
    {
        std::scoped_lock lock(wakeMutex_);
        wakePending_ = true;
    }
    // The flag is set under the mutex, so a waiter checking its predicate either sees it or is
    // already waiting when this notify arrives.
    wakeCondition_.notify_one();
}

std::uint64_t EngineRenderState::callbackWakeUps() const
{
    std::scoped_lock lock(wakeMutex_);
    return wakeUps_;
}

bool EngineRenderState::callbackThreadSleeps() const
{
    std::scoped_lock lock(wakeMutex_);
    return sleeping_ && !wakePending_;
}

} // namespace lyre
