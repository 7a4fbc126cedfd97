// The null output: renders into nothing, paced in real time by a clock
// thread of its own ("lyre-audio-null"), which is this output's render
// thread. Any number of them may run at once.
//
// Threads: start, stop, setPulling and simulateRemoval come from the
// engine's control threads, one at a time (the engine serialises them).
// While pulling, the clock thread takes no lock, allocates nothing and makes
// one system call per period: an absolute-time sleep to the period's end
// (reading the clock is served without entering the kernel). While resting
// it sleeps on restCondition_ without a time-out, outside every render
// call, until pulling resumes or the output stops. stop() and
// setPulling(false) return within one period.

#include "AudioOutput.h"

#include "core/OperationQueue.h"
#include "core/Thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <time.h>

namespace lyre {

namespace {

constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

void sleepUntil(std::int64_t nanoseconds)
{
    const timespec until{time_t(nanoseconds / NanosecondsPerSecond), long(nanoseconds % NanosecondsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

class NullAudioOutput final : public AudioOutput {
public:
    ~NullAudioOutput() override { stop(); }

    void start(const AudioFormat& format, AudioRenderer& renderer) override
    {
        stop();
        // Ten milliseconds a period, as a low-latency device would ask for.
        const auto frames = std::max<std::uint32_t>(1, std::uint32_t(format.sampleRate() / 100));
        scratch_ = std::make_unique<AudioPCMBuffer>(format, frames);
        const auto period = std::max<std::int64_t>(1, std::int64_t(double(frames) * NanosecondsPerSecond / format.sampleRate()));
        renderer_ = &renderer;
        stopping_.store(false, std::memory_order_relaxed);
        pulling_.store(false, std::memory_order_relaxed);
        resting_ = false;
        // Everything the clock thread reads is set before it starts.
        clock_ = startThread("lyre-audio-null", [this, &renderer, frames, period] { run(renderer, frames, period); });
    }

    void stop() override
    {
        if (!clock_.joinable())
            return;
        {
            std::scoped_lock lock(restMutex_);
            stopping_.store(true, std::memory_order_relaxed);
        }
        restCondition_.notify_all();
        clock_.join();
        renderer_ = nullptr;
    }

    void setPulling(bool pulling) override
    {
        if (!clock_.joinable())
            return;
        std::unique_lock lock(restMutex_);
        pulling_.store(pulling, std::memory_order_relaxed);
        if (pulling) {
            lock.unlock();
            restCondition_.notify_all();
            return;
        }
        // As stop(): a period in progress ends before this returns.
        restCondition_.wait(lock, [this] { return resting_; });
    }

    void simulateRemoval() override
    {
        if (renderer_)
            renderer_->outputRemoved();
    }

private:
    void run(AudioRenderer& renderer, std::uint32_t frames, std::int64_t period)
    {
        setCurrentThreadName("lyre-audio-null");
        float* const* planes = scratch_->floatChannelData();
        std::int64_t next = 0;
        for (;;) {
            if (!pulling_.load(std::memory_order_relaxed) || stopping_.load(std::memory_order_relaxed)) {
                if (!rest())
                    return;
                next = monotonicNanoseconds(); // the first period after a rest starts now
            }
            renderer.render(planes, frames);
            next += period;
            // After a stall (a suspended process) carry on from now instead of catching up.
            const std::int64_t now = monotonicNanoseconds();
            if (now - next > 10 * period)
                next = now;
            sleepUntil(next);
        }
    }

    // Sleeps until pulling resumes (true) or the output stops (false).
    bool rest()
    {
        std::unique_lock lock(restMutex_);
        resting_ = true;
        restCondition_.notify_all();
        restCondition_.wait(lock, [this] {
            return pulling_.load(std::memory_order_relaxed) || stopping_.load(std::memory_order_relaxed);
        });
        resting_ = false;
        return !stopping_.load(std::memory_order_relaxed);
    }

    // --- the control threads'; the clock thread reads them while it runs
    std::unique_ptr<AudioPCMBuffer> scratch_;
    AudioRenderer* renderer_ = nullptr;
    std::thread clock_;

    // --- written under restMutex_, read by the clock thread between periods
    std::atomic<bool> stopping_{false};
    std::atomic<bool> pulling_{false};

    std::mutex restMutex_;
    std::condition_variable restCondition_;
    // --- guarded by restMutex_
    bool resting_ = false; // the clock thread sleeps in rest()
};

} // namespace

std::unique_ptr<AudioOutput> makeNullAudioOutput()
{
    return std::make_unique<NullAudioOutput>();
}

} // namespace lyre
