// The public faces of the engine, its mixer and its player nodes; the work is
// done by EngineCore and PlayerNodeCore (see there for which thread runs what).
// The engine's constructor starts its callback thread; the destructor ends it.

#include "audio/AudioEngine.h"

#include "EngineCore.h"
#include "EngineRenderState.h"
#include "PlayerNodeCore.h"
#include "core/Error.h"
#include "core/Thread.h"

#include <thread>

namespace lyre {

struct AudioEngine::Impl {
    std::shared_ptr<EngineCore> core;
    std::thread callbackThread;
};

struct AudioPlayerNode::Impl {
    std::shared_ptr<PlayerNodeCore> core = std::make_shared<PlayerNodeCore>();
};

float AudioMixerNode::outputVolume() const
{
    return state_.volume.load(std::memory_order_relaxed);
}

void AudioMixerNode::setOutputVolume(float volume)
{
    state_.volume.store(volume, std::memory_order_relaxed);
}

AudioEngine::AudioEngine(Output output) : impl_(std::make_unique<Impl>())
{
    impl_->core = std::make_shared<EngineCore>(output, this);
    mixer_ = std::make_unique<AudioMixerNode>(impl_->core->mixer);
    // The thread shares the core so that it may outlive this object when the
    // engine is destroyed from the callback thread itself.
    impl_->callbackThread = startThread("lyre-audio-cb", [core = impl_->core] { core->runCallbackLoop(); });
}

AudioEngine::~AudioEngine()
{
    impl_->core->shutDown();
    if (impl_->callbackThread.get_id() == std::this_thread::get_id())
        impl_->callbackThread.detach(); // a completion or an observer let go of the engine
    else
        impl_->callbackThread.join();
}

AudioMixerNode& AudioEngine::mainMixerNode()
{
    return *mixer_;
}

void AudioEngine::attachNode(const std::shared_ptr<AudioPlayerNode>& node)
{
    impl_->core->attach(node->impl().core);
}

void AudioEngine::connect(const std::shared_ptr<AudioPlayerNode>& node, AudioMixerNode& mixer, const AudioFormat& format)
{
    if (&mixer != mixer_.get())
        throw Error::make(QStringLiteral("The mixer belongs to another engine."));
    impl_->core->connect(node->impl().core, format);
}

void AudioEngine::start()
{
    impl_->core->start();
}

void AudioEngine::stop()
{
    impl_->core->stop();
}

bool AudioEngine::isRunning() const
{
    return impl_->core->isRunning();
}

void AudioEngine::renderOffline(float* const* channels, std::uint32_t frames)
{
    impl_->core->renderOffline(channels, frames);
}

std::optional<AudioFormat> AudioEngine::outputFormat() const
{
    return impl_->core->outputFormat();
}

void AudioEngine::simulateDeviceRemovalForTesting()
{
    impl_->core->simulateRemoval();
}

AudioPlayerNode::AudioPlayerNode() : impl_(std::make_unique<Impl>()) {}

AudioPlayerNode::~AudioPlayerNode() = default;

void AudioPlayerNode::scheduleBuffer(std::shared_ptr<AudioPCMBuffer> buffer, std::function<void()> completion)
{
    impl_->core->schedule(std::move(buffer), std::move(completion));
}

void AudioPlayerNode::play()
{
    impl_->core->play();
}

void AudioPlayerNode::pause()
{
    impl_->core->pause();
}

void AudioPlayerNode::stop()
{
    impl_->core->stop();
}

bool AudioPlayerNode::isPlaying() const
{
    return impl_->core->isPlaying();
}

void AudioPlayerNode::prepareWithFrameCount(std::uint32_t)
{
    // Nothing to ready: the render path works on the scheduled buffers in
    // place and never allocates, whatever the frame count.
}

std::optional<AudioTime> AudioPlayerNode::lastRenderTime() const
{
    const std::optional<std::int64_t> frames = impl_->core->engineFrames();
    if (!frames)
        return std::nullopt;
    return AudioTime{*frames, impl_->core->sampleRate()};
}

std::optional<AudioTime> AudioPlayerNode::playerTimeForNodeTime(const AudioTime& nodeTime) const
{
    if (!impl_->core->isPlaying())
        return std::nullopt;
    const double sampleRate = nodeTime.sampleRate > 0 ? nodeTime.sampleRate : impl_->core->sampleRate();
    return AudioTime{impl_->core->playedFrames(), sampleRate};
}

} // namespace lyre
