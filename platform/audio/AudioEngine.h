#pragma once
// The audio engine: player nodes mixed into a main mixer that feeds one
// output (an SDL2 device, the null output, or offline rendering).
//
// Threads: the output's render thread (real-time: no blocking lock, no
// allocation, no system call) pulls frames through the mixer; one callback
// thread per engine, named "lyre-audio-cb", runs the player nodes' buffer
// completions in the order the buffers were scheduled, and posts the
// configuration-change notification. Everything else may be called from any
// thread, including the callback thread itself.
//
// While none of an engine's nodes plays, its output rests (the device stays
// open) and its callback thread sleeps: a paused player costs no CPU. A
// node's play() wakes both; what it plays goes on from where it paused.

#include "audio/AudioFormat.h"

#include <QString>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>

namespace lyre {

class AudioPlayerNode;
class AudioOutput;

// Posted on the default notification center, with the engine as object,
// from a thread that is not the render thread, when the engine's output
// device went away or the system's output changed under it. The engine has
// stopped by then; an engine built afterwards opens the current default device.
inline const QString AudioEngineConfigurationChangeNotification =
    QStringLiteral("LyreAudioEngineConfigurationChangeNotification");

struct AudioTime {
    std::int64_t sampleTime = 0; // frames
    double sampleRate = 0;
};

class AudioMixerNode {
public:
    float outputVolume() const;
    void setOutputVolume(float volume);

    // Made by the engine, over state only the engine can name.
    struct State;
    explicit AudioMixerNode(State& state) : state_(state) {}

private:
    State& state_;
};

class AudioEngine {
public:
    // Which output a new engine uses. Default: as LYRE_AUDIO_OUTPUT says
    // ("null", "offline"; anything else or unset: SDL2).
    enum class Output { Default, Sdl, Null, Offline };

    explicit AudioEngine(Output output = Output::Default);
    ~AudioEngine(); // stops rendering and the callback thread
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    AudioMixerNode& mainMixerNode();
    void attachNode(const std::shared_ptr<AudioPlayerNode>& node);
    // Joins the node to the mixer in this format; the output renders in the
    // format of the first connection (SDL converts it for the device).
    void connect(const std::shared_ptr<AudioPlayerNode>& node, AudioMixerNode& mixer, const AudioFormat& format);

    // Starts rendering, or throws Error saying why (no device could be opened).
    void start();
    void stop();
    bool isRunning() const;

    // Offline output only (others throw Error): renders `frames` frames
    // synchronously on the calling thread into `channels` (one plane per
    // channel of the output format), exactly as a device would have played
    // them. Completions of buffers that finished are handed to the callback
    // thread as usual. An engine that is not running gives silence and
    // moves no node, as a stopped device would.
    void renderOffline(float* const* channels, std::uint32_t frames);
    // The output format the engine renders in, once a node is connected.
    std::optional<AudioFormat> outputFormat() const;

    // Null and offline outputs: behave as if the device had been removed.
    void simulateDeviceRemovalForTesting();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<AudioMixerNode> mixer_;
};

class AudioPlayerNode {
public:
    AudioPlayerNode();
    ~AudioPlayerNode();
    AudioPlayerNode(const AudioPlayerNode&) = delete;
    AudioPlayerNode& operator=(const AudioPlayerNode&) = delete;

    // A node belongs to the engine it was first attached to; once that engine
    // is gone it plays nothing and completes nothing more.
    //
    // Queues the buffer's valid frames after those already scheduled. The
    // completion runs exactly once, on the engine's callback thread, after the
    // buffer has played or when stop() discards it, in scheduling order. A
    // buffer of zero frames completes too. Scheduling neither starts nor stops.
    void scheduleBuffer(std::shared_ptr<AudioPCMBuffer> buffer, std::function<void()> completion);
    void play();  // starts or resumes
    void pause(); // halts; keeps the queue and the time count
    void stop();  // empties the queue (completions follow) and restarts the time count at 0
    bool isPlaying() const;
    void prepareWithFrameCount(std::uint32_t frames);

    // None while the engine is not rendering.
    std::optional<AudioTime> lastRenderTime() const;
    // None while the node is not playing; sampleTime / sampleRate is the
    // seconds this node has played since it last started after a stop.
    std::optional<AudioTime> playerTimeForNodeTime(const AudioTime& nodeTime) const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace lyre
