#pragma once
// The working part of an AudioEngine: the mixer the output pulls from, the
// output itself, and the loop of the engine's callback thread.
//
// Threads:
// - control threads (any; also the callback thread): attach, connect, start,
//   stop, renderOffline, simulateRemoval, shutDown; serialised by mutex_.
// - the output's render thread: render and outputRemoved, lock-free.
// - the callback thread "lyre-audio-cb": runCallbackLoop, which delivers the
//   nodes' completions, polls the output, lets it pull only while a node
//   plays, and handles a device removal. It holds the core alive, so the
//   engine may be destroyed from a completion or from an observer of the
//   removal notification.

#include "audio/AudioEngine.h"
#include "audio/AudioOutput.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lyre {

class EngineRenderState;
class PlayerNodeCore;

struct AudioMixerNode::State {
    std::atomic<float> volume{1.0f};
};

class EngineCore final : public AudioRenderer {
public:
    // `owner` is the engine object the removal notification names.
    EngineCore(AudioEngine::Output output, const void* owner);
    ~EngineCore() override;

    AudioMixerNode::State mixer;
    const std::shared_ptr<EngineRenderState>& renderState() const { return state_; }

    void attach(const std::shared_ptr<PlayerNodeCore>& node);
    void connect(const std::shared_ptr<PlayerNodeCore>& node, const AudioFormat& format);
    void start();
    void stop();
    bool isRunning() const;
    // Whether the output pulls now: while running and a node plays, once the
    // callback thread has followed the node.
    bool isPulling() const;
    std::optional<AudioFormat> outputFormat() const;
    void renderOffline(float* const* planes, std::uint32_t frames);
    void simulateRemoval();
    // Stops rendering for good and tells the callback loop to finish: it
    // discards what the nodes still hold, delivers those completions and ends.
    void shutDown();

    // Callback thread.
    void runCallbackLoop();

    // Render thread.
    void render(float* const* planes, std::uint32_t frames) noexcept override;
    void outputRemoved() noexcept override;

private:
    static constexpr std::size_t MaxConnected = 32;

    void stopLocked(); // called with mutex_ held
    void followNodesLocked(); // called with mutex_ held
    void handleRemoval();

    const AudioEngine::Output kind_;
    const void* const owner_;
    const std::shared_ptr<EngineRenderState> state_;

    mutable std::mutex mutex_;
    // --- guarded by mutex_
    std::unique_ptr<AudioOutput> output_;
    std::optional<AudioFormat> format_;
    std::vector<std::shared_ptr<PlayerNodeCore>> nodes_; // attached; they live as long as the core
    bool running_ = false;
    bool pulling_ = false; // the output's, as last set
    bool quitting_ = false;

    // --- written under mutex_ before they are published, read by the render thread
    std::array<PlayerNodeCore*, MaxConnected> connected_{};
    std::atomic<std::size_t> connectedCount_{0};
    std::atomic<std::uint32_t> channelCount_{0};

    // --- set from any thread, taken by the callback thread
    std::atomic<bool> removed_{false};
};

} // namespace lyre
