#pragma once
// What an engine's render thread shares with the control threads of that
// engine and of its player nodes: the count of render passes (so that a
// control thread can wait for a pass in progress to end), the engine's render
// time, and the callback thread's wake-up.
//
// Threads: the render thread only touches the atomics (beginPass, endPass);
// everything else is for control threads and the callback thread.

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

    // Callback thread: sleeps until woken or, while rendering, until the
    // poll interval has passed (render passes cannot wake anyone).
    void waitForWork();
    // Control threads: there is something for the callback thread to do.
    void wake();

    // Completions are due at most every half-second buffer and the null
    // output renders in 10 ms periods, so polling faster only costs CPU.
    static constexpr std::chrono::milliseconds PollInterval{10};

private:
    std::atomic<std::uint64_t> passes_{0}; // odd while a pass runs
    std::atomic<std::int64_t> renderedFrames_{0};
    std::atomic<bool> rendering_{false};
    std::atomic<double> sampleRate_{0};

    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    // --- guarded by wakeMutex_
    bool wakePending_ = false;
};

} // namespace lyre
