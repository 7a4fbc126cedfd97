#pragma once
// Plays a player through the offline output and keeps what was heard.
//
// The test thread is the device: it renders only frames that the player has
// already scheduled, so the capture holds exactly the audio the cycle
// delivered, without the underruns a slow fill would cause on a real device.
// Where nothing is scheduled yet while the player plays (a fill still runs,
// or only empty buffers remain at the end), it renders short stretches and
// leaves them out of the capture: that is the silence a device would play
// there, and the only silence the tests allow.
//
// GoogleTest and QtTest tests both use it: a QtTest test defines
// LYRE_PLAYBACK_FAILURE(message) before including it.

#include "AudioPlayer.h"

#ifndef LYRE_PLAYBACK_FAILURE
#include <gtest/gtest.h>
#define LYRE_PLAYBACK_FAILURE(message) ADD_FAILURE() << (message)
#endif

#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace lyre::test {

class OfflinePlayback {
public:
    explicit OfflinePlayback(AudioPlayer& player) : player_(player), heard_(*player.outputChannelCount()) {}

    // Renders until `frames` more frames were heard or the player stops
    // playing with nothing left to hear. Returns the frames heard.
    std::uint64_t render(std::uint64_t frames)
    {
        std::uint64_t heard = 0;
        auto idleSince = std::chrono::steady_clock::now();
        while (heard < frames) {
            const Mark mark = this->mark();
            const auto state = player_.cycleStateForTesting();
            const std::int64_t ready =
                state.generation == mark.generation ? std::int64_t(state.framesScheduled) - mark.played : 0;
            if (ready > 0 && mark.playing) {
                heard += renderKeepingWhatPlayed(std::uint32_t(std::min<std::uint64_t>({std::uint64_t(ready), frames - heard, Chunk})));
                idleSince = std::chrono::steady_clock::now();
                continue;
            }
            if (!player_.playing())
                break;
            // Nothing to hear yet: give a running fill time, then play a gap
            // as a device would, so that buffers without frames come back.
            QThread::usleep(200);
            const auto idle = std::chrono::steady_clock::now() - idleSince;
            if (idle > std::chrono::milliseconds(5) && player_.fillBufferQueue().operationCount() == 0)
                heard += renderKeepingWhatPlayed(Gap);
            if (idle > std::chrono::seconds(20)) {
                LYRE_PLAYBACK_FAILURE("playback made no progress");
                break;
            }
        }
        return heard;
    }

    // Renders while the player is paused: what comes out must be silence.
    // False when it was not.
    bool renderSilence(std::uint32_t frames)
    {
        std::vector<std::vector<float>> planes(heard_.size(), std::vector<float>(frames, 1.0f));
        std::vector<float*> pointers;
        for (auto& plane : planes)
            pointers.push_back(plane.data());
        player_.engine()->renderOffline(pointers.data(), frames);
        for (const auto& plane : planes)
            for (float sample : plane)
                if (sample != 0.0f)
                    return false;
        return true;
    }

    // Renders until the player has stopped playing and its end is settled.
    std::uint64_t renderToEnd() { return render(UINT64_MAX); }

    const std::vector<std::vector<float>>& heard() const { return heard_; }
    std::size_t frameCount() const { return heard_.empty() ? 0 : heard_[0].size(); }

private:
    static constexpr std::uint64_t Chunk = 1024;
    static constexpr std::uint32_t Gap = 64;

    struct Mark {
        std::shared_ptr<AudioEngine> engine;
        std::uint64_t generation;
        std::int64_t played; // frames the node played since it last started after a stop
        bool playing;
    };
    Mark mark() const
    {
        Mark m{player_.engine(), player_.cycleStateForTesting().generation, 0, false};
        if (const auto time = player_.player()->playerTimeForNodeTime(AudioTime{})) {
            m.played = time->sampleTime;
            m.playing = true;
        }
        return m;
    }

    // Renders `frames` and keeps the ones the node played (they come first
    // in a pass; the rest is the silence of an empty queue).
    std::uint64_t renderKeepingWhatPlayed(std::uint32_t frames)
    {
        const Mark before = mark();
        renderInto(*before.engine, frames);
        const Mark after = mark();
        const bool sameCycle = after.engine == before.engine && after.generation == before.generation;
        std::int64_t played = sameCycle ? after.played - before.played : after.played;
        // The pause of the end can come within the pass, from the callback
        // thread, before the node's count is read again: the node had then
        // played all that the cycle scheduled.
        if (sameCycle && before.playing && !after.playing)
            played = std::int64_t(player_.cycleStateForTesting().framesScheduled) - before.played;
        played = std::clamp<std::int64_t>(played, 0, frames);
        for (std::size_t c = 0; c < heard_.size(); ++c)
            heard_[c].insert(heard_[c].end(), scratch_[c].begin(), scratch_[c].begin() + played);
        return std::uint64_t(played);
    }

    void renderInto(AudioEngine& engine, std::uint32_t frames)
    {
        scratch_.resize(heard_.size());
        std::vector<float*> pointers;
        for (auto& plane : scratch_) {
            plane.assign(frames, 0.0f);
            pointers.push_back(plane.data());
        }
        engine.renderOffline(pointers.data(), frames);
    }

    AudioPlayer& player_;
    std::vector<std::vector<float>> heard_;
    std::vector<std::vector<float>> scratch_;
};

} // namespace lyre::test
