/*
 * Mixes the connected player nodes into the output's planes and runs the output's life around
 * them. The first connected node fixes the mix format, start opens the output resting, and the
 * callback loop turns pulling on or off as nodes play. Control calls take mutex_, while render
 * reads only atomics and the connected_ slots. The render thread reports a device removal only
 * through removed_, which the loop turns into a stop and a configuration-change notification.
 */
#include "EngineCore.h"

#include "EngineRenderState.h"
#include "PlayerNodeCore.h"
#include "core/Error.h"
#include "core/NotificationCenter.h"
#include "core/OperationQueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lyre {

// The render thread may use no atomic that falls back to a lock.
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);

namespace {

// An explicit choice wins. Default reads LYRE_AUDIO_OUTPUT: "null" or "offline" pick those
// outputs, and any other value, or none, picks SDL.
AudioEngine::Output resolved(AudioEngine::Output output)
{
    if (output != AudioEngine::Output::Default)
        return output;
    const char* chosen = std::getenv("LYRE_AUDIO_OUTPUT");
    if (chosen && std::strcmp(chosen, "null") == 0)
        return AudioEngine::Output::Null;
    if (chosen && std::strcmp(chosen, "offline") == 0)
        return AudioEngine::Output::Offline;
    return AudioEngine::Output::Sdl;
}

std::unique_ptr<AudioOutput> makeOutput(AudioEngine::Output output)
{
    switch (output) {
    case AudioEngine::Output::Null:
        return makeNullAudioOutput();
    case AudioEngine::Output::Offline:
        return makeOfflineAudioOutput();
    case AudioEngine::Output::Default:
    case AudioEngine::Output::Sdl:
        break;
    }
    return makeSdlAudioOutput();
}

} // namespace

EngineCore::EngineCore(AudioEngine::Output output, const void* owner)
    : kind_(resolved(output)), owner_(owner), state_(std::make_shared<EngineRenderState>())
{
}

EngineCore::~EngineCore() = default;

void EngineCore::attach(const std::shared_ptr<PlayerNodeCore>& node)
{
    // The node gets the shared render state before mutex_ is taken. Attaching the same node twice
    // keeps one entry in nodes_.
    node->attach(state_);
    std::scoped_lock lock(mutex_);
    if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end())
        nodes_.push_back(node);
}

void EngineCore::connect(const std::shared_ptr<PlayerNodeCore>& node, const AudioFormat& format)
{
    if (format.channelCount() == 0 || !(format.sampleRate() > 0))
        throw Error::make(QStringLiteral("The format has no channels or no sample rate."));
    attach(node);
    std::scoped_lock lock(mutex_);
    // Later nodes must match the first node's rate, but their channel count is not compared.
    if (format_ && format_->sampleRate() != format.sampleRate())
        throw Error::make(QStringLiteral("The mixer renders at %1 Hz and cannot take a node at %2 Hz.")
                              .arg(format_->sampleRate())
                              .arg(format.sampleRate()));
    const std::size_t count = connectedCount_.load(std::memory_order_relaxed);
    // A node that is already connected returns here, so connecting it twice does not mix it twice.
    if (std::find(connected_.begin(), connected_.begin() + count, node.get()) != connected_.begin() + count)
        return;
    if (count == MaxConnected)
        throw Error::make(QStringLiteral("The mixer takes no more than %1 nodes.").arg(MaxConnected));
    if (!format_) {
        format_ = format;
        channelCount_.store(format.channelCount(), std::memory_order_relaxed);
    }
    // The slot is written before the release store of the count. The render thread reads the count
    // with acquire, so it never sees an unfilled slot.
    connected_[count] = node.get();
    connectedCount_.store(count + 1, std::memory_order_release);
}

void EngineCore::start()
{
    std::scoped_lock lock(mutex_);
    if (running_)
        return;
    if (quitting_)
        throw Error::make(QStringLiteral("The engine is shutting down."));
    if (!format_)
        throw Error::make(QStringLiteral("No player node is connected to the engine's mixer."));
    if (!output_)
        output_ = makeOutput(kind_);
    removed_.store(false);
    // Rendering state is set before the output opens and undone if opening throws, which leaves
    // the engine stopped.
    state_->setRendering(true, format_->sampleRate());
    try {
        output_->start(*format_, *this);
    } catch (...) {
        state_->setRendering(false, 0);
        throw;
    }
    running_ = true;
    // The output opens resting, so pulling_ starts false. followNodesLocked then turns pulling on
    // at once if a node already plays.
    pulling_ = false;
    followNodesLocked();
}

void EngineCore::stop()
{
    std::scoped_lock lock(mutex_);
    stopLocked();
}

void EngineCore::stopLocked()
{
    if (!running_)
        return;
    // Once output_->stop returns, no render call runs, so the render state can be cleared safely
    // after it.
    output_->stop();
    running_ = false;
    pulling_ = false;
    state_->setRendering(false, 0);
}

// Nothing is heard while no node plays: the output rests until one does, so
// that neither it nor this engine's callback thread wakes meanwhile.
void EngineCore::followNodesLocked()
{
    const bool wanted = running_ && state_->anyNodePlaying();
    if (wanted == pulling_)
        return;
    output_->setPulling(wanted);
    pulling_ = wanted;
}

bool EngineCore::isRunning() const
{
    std::scoped_lock lock(mutex_);
    return running_;
}

bool EngineCore::isPulling() const
{
    std::scoped_lock lock(mutex_);
    return pulling_;
}

std::optional<AudioFormat> EngineCore::outputFormat() const
{
    std::scoped_lock lock(mutex_);
    return format_;
}

void EngineCore::renderOffline(float* const* planes, std::uint32_t frames)
{
    AudioOutput* output = nullptr;
    {
        std::scoped_lock lock(mutex_);
        if (kind_ != AudioEngine::Output::Offline)
            throw Error::make(QStringLiteral("Only an offline engine renders on request."));
        if (!output_) { // never started: silence, as from a stopped device
            for (std::uint32_t c = 0; format_ && c < format_->channelCount(); ++c)
                std::fill_n(planes[c], frames, 0.0f);
            return;
        }
        output = output_.get();
    }
    // Not under mutex_: a completion may stop the engine meanwhile, and the
    // output then gives silence. It is destroyed only by shutDown, which the
    // caller, who owns the engine, cannot run at the same time.
    output->renderOffline(planes, frames);
}

void EngineCore::simulateRemoval()
{
    {
        std::scoped_lock lock(mutex_);
        if (!output_)
            throw Error::make(QStringLiteral("The engine has no output yet."));
        output_->simulateRemoval();
    }
    // Wakes the callback loop so that it runs a pass and handles any removal the output reported.
    state_->wake();
}

void EngineCore::shutDown()
{
    {
        std::scoped_lock lock(mutex_);
        stopLocked();
        // quitting_ makes later starts throw. The wake below lets the callback loop see it and
        // finish.
        quitting_ = true;
        output_.reset();
    }
    state_->wake();
}

void EngineCore::handleRemoval()
{
    {
        std::scoped_lock lock(mutex_);
        // A removal reported after a stop or during shutdown is dropped without a notification.
        if (!running_ || quitting_)
            return;
        stopLocked();
    }
    // Posted outside mutex_, so observers may call back into the engine.
    NotificationCenter::defaultCenter().post(AudioEngineConfigurationChangeNotification, owner_);
}

void EngineCore::runCallbackLoop()
{
    setCurrentThreadName("lyre-audio-cb");
    std::vector<std::shared_ptr<PlayerNodeCore>> nodes;
    bool watchWhileResting = false;
    for (;;) {
        // watchWhileResting, taken from the previous pass, tells the wait whether the resting
        // output still needs watch calls.
        state_->waitForWork(watchWhileResting);
        bool quitting = false;
        {
            std::scoped_lock lock(mutex_);
            // Before the completions: once the output rests, what it last
            // played is all there is to deliver until a node plays again.
            followNodesLocked();
            if (running_)
                output_->watch();
            watchWhileResting = running_ && output_->watchesWhileResting();
            quitting = quitting_;
            // The nodes are copied so that completions are delivered without mutex_ held, which
            // lets a completion call into the engine.
            nodes = nodes_;
        }
        if (removed_.exchange(false))
            handleRemoval();
        for (const auto& node : nodes)
            node->deliverCompletions();
        // On shutdown every node is stopped and its remaining completions are delivered before the
        // thread ends.
        if (quitting) {
            for (const auto& node : nodes) {
                node->stop();
                node->deliverCompletions();
            }
            return;
        }
    }
}

void EngineCore::render(float* const* planes, std::uint32_t frames) noexcept
{
    state_->beginPass();
    const std::uint32_t channels = channelCount_.load(std::memory_order_relaxed);
    // The planes are zeroed first, so with no node connected the output gets silence.
    for (std::uint32_t c = 0; c < channels; ++c)
        std::fill_n(planes[c], frames, 0.0f);
    const std::size_t count = connectedCount_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i)
        connected_[i]->render(planes, channels, frames);
    // The volume scales the mix as it is; nothing is clamped here.
    const float volume = mixer.volume.load(std::memory_order_relaxed);
    // At volume 0.5 a sample of 0.8 becomes 0.4. At exactly 1 the loop is skipped.
    if (volume != 1.0f) {
        for (std::uint32_t c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                planes[c][i] *= volume;
    }
    state_->endPass(frames);
}

void EngineCore::outputRemoved() noexcept
{
    // Only a flag is set here, which keeps this call lock-free; the callback loop acts on it.
    removed_.store(true);
}

} // namespace lyre
