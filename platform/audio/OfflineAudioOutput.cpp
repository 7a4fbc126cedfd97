// Offline rendering: no device and no thread of its own. Whoever calls
// renderOffline is the render thread for that call.

#include "AudioOutput.h"

#include "core/Error.h"

#include <mutex>

namespace lyre {

namespace {

class OfflineAudioOutput final : public AudioOutput {
public:
    void start(const AudioFormat&, AudioRenderer& renderer) override
    {
        std::scoped_lock lock(mutex_);
        renderer_ = &renderer;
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
        if (!renderer_)
            throw Error::make(QStringLiteral("The engine is not running."));
        renderer_->render(planes, frames);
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
};

} // namespace

std::unique_ptr<AudioOutput> makeOfflineAudioOutput()
{
    return std::make_unique<OfflineAudioOutput>();
}

} // namespace lyre
