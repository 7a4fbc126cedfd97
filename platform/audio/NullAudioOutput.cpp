// The null output: renders into nothing, paced in real time by a clock
// thread of its own ("lyre-audio-null"), which is this output's render
// thread. Any number of them may run at once.

#include "AudioOutput.h"

#include "core/OperationQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lyre {

namespace {

using Clock = std::chrono::steady_clock;

class NullAudioOutput final : public AudioOutput {
public:
    ~NullAudioOutput() override { stop(); }

    void start(const AudioFormat& format, AudioRenderer& renderer) override
    {
        stop();
        // Ten milliseconds a period, as a low-latency device would ask for.
        const auto frames = std::max<std::uint32_t>(1, std::uint32_t(format.sampleRate() / 100));
        scratch_ = std::make_unique<AudioPCMBuffer>(format, frames);
        period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / format.sampleRate()));
        {
            std::scoped_lock lock(mutex_);
            stopping_ = false;
            renderer_ = &renderer;
        }
        clock_ = std::thread([this, frames] { run(frames); });
    }

    void stop() override
    {
        if (!clock_.joinable())
            return;
        {
            std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        clock_.join();
        std::scoped_lock lock(mutex_);
        renderer_ = nullptr;
    }

    void simulateRemoval() override
    {
        std::scoped_lock lock(mutex_);
        if (renderer_)
            renderer_->outputRemoved();
    }

private:
    void run(std::uint32_t frames)
    {
        setCurrentThreadName("lyre-audio-null");
        std::unique_lock lock(mutex_);
        AudioRenderer& renderer = *renderer_; // set before the thread started, cleared after it ends
        Clock::time_point next = Clock::now();
        while (!stopping_) {
            lock.unlock();
            renderer.render(scratch_->floatChannelData(), frames);
            lock.lock();
            next += period_;
            // After a stall (a suspended process) carry on from now instead of catching up.
            if (Clock::now() - next > 10 * period_)
                next = Clock::now();
            wake_.wait_until(lock, next, [this] { return stopping_; });
        }
    }

    std::unique_ptr<AudioPCMBuffer> scratch_; // the clock thread's while it runs
    Clock::duration period_{};
    std::thread clock_;

    std::mutex mutex_;
    std::condition_variable wake_;
    // --- guarded by mutex_
    bool stopping_ = false;
    AudioRenderer* renderer_ = nullptr;
};

} // namespace

std::unique_ptr<AudioOutput> makeNullAudioOutput()
{
    return std::make_unique<NullAudioOutput>();
}

} // namespace lyre
