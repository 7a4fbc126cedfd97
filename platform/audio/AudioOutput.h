#pragma once
// Where an engine's mix goes: one small interface, one backend per file
// (SdlAudioOutput.cpp, NullAudioOutput.cpp, OfflineAudioOutput.cpp).
//
// Threads: an output calls AudioRenderer::render on its render thread (SDL's
// device thread, the null output's clock thread "lyre-audio-null", or the
// caller of renderOffline). start, stop, watch and simulateRemoval are called
// by the engine from its control threads, one at a time (the engine
// serialises them), never from the render thread.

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

    // Opens the device for deinterleaved float in `format` and starts pulling
    // from `renderer`, or throws Error saying why. The renderer outlives the
    // output's rendering: it is pulled only between start and stop.
    virtual void start(const AudioFormat& format, AudioRenderer& renderer) = 0;
    // Stops pulling: when it returns, no render call runs or will run.
    // Harmless when not started.
    virtual void stop() = 0;
    // Called every few milliseconds while started, from the engine's callback
    // thread: an output that must poll its device for removal does it here.
    virtual void watch() {}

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
