#pragma once
// Where an engine's mix goes: one small interface, one backend per file
// (SdlAudioOutput.cpp, NullAudioOutput.cpp, OfflineAudioOutput.cpp).
//
// Threads: an output calls AudioRenderer::render on its render thread (SDL's
// device thread, the null output's clock thread "lyre-audio-null", or the
// caller of renderOffline). start, stop, setPulling, watch and
// simulateRemoval are called by the engine from its control threads, one at
// a time (the engine serialises them), never from the render thread.
//
// An output that is started pulls only while the engine asks it to: the
// engine rests it while none of its nodes plays, so that an open, paused
// document wakes no thread of ours, and lets it pull again on play.

#include "audio/AudioFormat.h"

#include <cstdint>
#include <memory>

namespace lyre {

// What an output pulls from. Both calls are real-time safe on the caller's
// side: they take no lock, allocate nothing and make no system call.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Fills `frames` frames of every plane of the output format.
    virtual void render(float* const* planes, std::uint32_t frames) noexcept = 0;
    // The device went away; may be called from any thread, the render thread too.
    virtual void outputRemoved() noexcept = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens the device for deinterleaved float in `format`, resting: nothing
    // is pulled from `renderer` until setPulling(true). Throws Error saying
    // why no device could be opened. The renderer outlives the output's
    // rendering: it is pulled only between start and stop.
    virtual void start(const AudioFormat& format, AudioRenderer& renderer) = 0;
    // Stops pulling and closes the device: when it returns, no render call
    // runs or will run. Harmless when not started.
    virtual void stop() = 0;
    // While started: pulls from the renderer at the device's pace, or rests
    // with the device kept open, so that pulling resumes at once. When
    // setPulling(false) returns, no render call runs until setPulling(true).
    // The offline output is pulled by its caller and ignores it.
    virtual void setPulling(bool) {}
    // Called every few milliseconds while pulling, from the engine's callback
    // thread: an output that must poll its device for removal does it here.
    // One that answers true to watchesWhileResting is also called now and
    // then while it rests (a device can go away while nothing plays).
    virtual void watch() {}
    virtual bool watchesWhileResting() const { return false; }

    // Offline output only (others throw Error): pulls `frames` frames on the
    // calling thread.
    virtual void renderOffline(float* const* planes, std::uint32_t frames);
    // Null and offline outputs (others throw Error): behaves as if the
    // device had been removed.
    virtual void simulateRemoval();
};

std::unique_ptr<AudioOutput> makeSdlAudioOutput();
std::unique_ptr<AudioOutput> makeNullAudioOutput();
std::unique_ptr<AudioOutput> makeOfflineAudioOutput();

} // namespace lyre
