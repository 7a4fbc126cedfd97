#pragma once
// What an engine's render thread shares with the control threads of that
// engine and of its player nodes: the count of render passes (so that a
// control thread can wait for a pass in progress to end), the engine's render
// time, how many of its nodes play, and the callback thread's wake-up.
//
// Threads: the render thread only touches the atomics (beginPass, endPass);
// everything else is for control threads and the callback thread.
//
// While no node plays nothing is to be heard: the engine rests its output
// and the callback thread sleeps until woken, so an open, paused document
// costs no CPU. A node that starts playing wakes it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace lyre {

class EngineRenderState {
public:
    // Render thread: brackets one pass through the mixer.
    void beginPass() noexcept { passes_.fetch_add(1, std::memory_order_seq_cst); }
    void endPass(std::uint32_t frames) noexcept
    {
        renderedFrames_.fetch_add(frames, std::memory_order_relaxed);
        passes_.fetch_add(1, std::memory_order_seq_cst);
    }

    // Control threads: returns once a render pass that may have begun before
    // this call has ended. Whatever the caller published (seq_cst) before
    // calling is seen by every pass that is not waited for. Never blocks on
    // the render thread's behalf: a pass takes no lock and always ends.
    void waitForPassInProgress() const noexcept;

    void setRendering(bool rendering, double sampleRate);
    // The engine's render time: frames rendered since the engine last started.
    std::optional<std::int64_t> renderedFrames() const;
    double sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // Control threads, a node under its own lock: it began or ceased to play.
    // Each wakes the callback thread, which lets the output follow.
    void nodeStartedPlaying();
    void nodeStoppedPlaying();
    bool anyNodePlaying() const { return playingNodes_.load(std::memory_order_acquire) > 0; }

    // Callback thread: sleeps until woken or, while rendering with a node
    // playing, until the poll interval has passed (render passes cannot wake
    // anyone). While none plays it sleeps until woken, or, with
    // `watchWhileResting`, for at most the rest watch interval.
    void waitForWork(bool watchWhileResting);
    // Control threads: there is something for the callback thread to do.
    void wake();

    // Completions are due at most every half-second buffer and the null
    // output renders in 10 ms periods, so polling faster only costs CPU.
    static constexpr std::chrono::milliseconds PollInterval{10};
    // A device that can go away unseen is still looked at while it rests,
    // so that an engine on a lost device is replaced before play is pressed.
    static constexpr std::chrono::milliseconds RestWatchInterval{500};

    // For tests: render passes so far; the callback thread's wake-ups; and
    // whether it sleeps now with nothing pending and no time-out, so that
    // only a wake() can rouse it.
    std::uint64_t renderPasses() const { return passes_.load(std::memory_order_acquire) / 2; }
    std::uint64_t callbackWakeUps() const;
    bool callbackThreadSleeps() const;

private:
    std::atomic<std::uint64_t> passes_{0}; // odd while a pass runs
    std::atomic<std::int64_t> renderedFrames_{0};
    std::atomic<bool> rendering_{false};
    std::atomic<double> sampleRate_{0};
    std::atomic<std::int64_t> playingNodes_{0};

    mutable std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    // --- guarded by wakeMutex_
    bool wakePending_ = false;
    bool sleeping_ = false; // in a wait without a time-out
    std::uint64_t wakeUps_ = 0;
};

} // namespace lyre
