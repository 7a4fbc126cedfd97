// Offline rendering: no device and no thread of its own. Whoever calls
// renderOffline is the render thread for that call.

#include "AudioOutput.h"

#include <algorithm>
#include <mutex>

namespace lyre {

namespace {

class OfflineAudioOutput final : public AudioOutput {
public:
    void start(const AudioFormat& format, AudioRenderer& renderer) override
    {
        std::scoped_lock lock(mutex_);
        renderer_ = &renderer;
        channelCount_ = format.channelCount();
    }

    // Waits for a renderOffline in progress, as a device's stop waits for its callback.
    void stop() override
    {
        std::scoped_lock lock(mutex_);
        renderer_ = nullptr;
    }

    void renderOffline(float* const* planes, std::uint32_t frames) override
    {
        std::scoped_lock lock(mutex_);
        if (renderer_) {
            renderer_->render(planes, frames);
            return;
        }
        // Stopped: nothing is pulled, the planes hear silence.
        for (std::uint32_t c = 0; c < channelCount_; ++c)
            std::fill_n(planes[c], frames, 0.0f);
    }

    void simulateRemoval() override
    {
        std::scoped_lock lock(mutex_);
        if (renderer_)
            renderer_->outputRemoved();
    }

private:
    std::mutex mutex_;
    // --- guarded by mutex_
    AudioRenderer* renderer_ = nullptr;
    std::uint32_t channelCount_ = 0; // of the last start
};

} // namespace

std::unique_ptr<AudioOutput> makeOfflineAudioOutput()
{
    return std::make_unique<OfflineAudioOutput>();
}

} // namespace lyre
