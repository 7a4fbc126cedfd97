#pragma once
// The working part of a player node: its queue of scheduled buffers, handed
// to the render thread without locks, and the completions that come back.
//
// Threads:
// - control threads (main, a fill queue, the callback thread): schedule,
//   play, pause, stop, the time queries; serialised by mutex_.
// - the render thread: render, touching only the atomics and slots_.
// - the engine's callback thread: deliverCompletions.
//
// Hand-over: every scheduled buffer gets a sequence number. The control side
// writes buffer s into slots_[s % SlotCount] and publishes it by raising
// published_; the render thread plays the published buffers in order and
// reports progress in playedBefore_. stop() raises discardBefore_ past every
// scheduled buffer and waits for a render pass in progress to end, so when it
// returns no pass reads a discarded buffer again. A slot is rewritten only
// once the render thread can no longer read its previous buffer; buffers
// that find no free slot wait in entries_ until one frees.

#include "audio/AudioFormat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lyre {

class EngineRenderState;

class PlayerNodeCore {
public:
    // Control threads. attach throws Error when the node belongs to another engine.
    void attach(const std::shared_ptr<EngineRenderState>& engine);
    void schedule(std::shared_ptr<AudioPCMBuffer> buffer, std::function<void()> completion);
    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    std::optional<std::int64_t> engineFrames() const;
    double sampleRate() const;
    // Frames played since the node last started after a stop.
    std::int64_t playedFrames() const;

    // Callback thread: runs the completions that are due, in scheduling order,
    // outside every lock, so that they may call back into this node.
    void deliverCompletions();

    // Render thread: adds this node's next frames into the output planes.
    void render(float* const* planes, std::uint32_t channelCount, std::uint32_t frames) noexcept;

private:
    // Far more than a player keeps queued (three buffers); beyond it buffers
    // wait for the callback thread to find free slots, which it looks for
    // every time it delivers completions.
    static constexpr std::uint64_t SlotCount = 1024;

    struct Slot {
        const float* const* planes = nullptr;
        std::uint32_t channelCount = 0;
        std::uint32_t frames = 0;
    };
    struct Entry {
        std::uint64_t sequence;
        std::shared_ptr<AudioPCMBuffer> buffer;
        std::function<void()> completion;
        std::uint32_t frames; // the valid frames when scheduled
        bool discarded = false;
    };

    void publishLocked(); // called with mutex_ held
    void setPlayingLocked(bool playing); // called with mutex_ held
    void mix(const Slot& slot, std::uint32_t from, float* const* planes, std::uint32_t channelCount,
             std::uint32_t at, std::uint32_t frames) const noexcept;

    mutable std::mutex mutex_;
    // --- guarded by mutex_
    std::shared_ptr<EngineRenderState> engine_;
    std::deque<Entry> entries_; // scheduled and not yet completed, in order
    std::uint64_t nextSequence_ = 0;
    std::uint64_t nextUnpublished_ = 0;

    // --- callback thread only
    std::vector<Entry> due_; // reused by deliverCompletions

    // --- written by control threads (under mutex_), read by the render thread
    std::array<Slot, SlotCount> slots_{};
    std::atomic<std::uint64_t> published_{0};     // buffers below are in slots_
    std::atomic<std::uint64_t> discardBefore_{0}; // buffers below are not to be played
    std::atomic<bool> playing_{false};

    // --- written by the render thread, read by the others
    std::atomic<std::uint64_t> playedBefore_{0}; // buffers below have played to their end
    // Frames played since the last stop, tagged with the low bits of the
    // discardBefore_ they count from so that a reader right after a stop, before
    // the next pass, reads 0: the tag in the top TagBits, the count below.
    std::atomic<std::uint64_t> playedFrames_{0};
    static constexpr int TagBits = 16;
    static constexpr std::uint64_t CountMask = (std::uint64_t(1) << (64 - TagBits)) - 1;
    static std::uint64_t tagOf(std::uint64_t discardBefore) { return discardBefore << (64 - TagBits); }

    // --- render thread only
    std::uint64_t cursor_ = 0; // the buffer being played
    std::uint32_t offset_ = 0; // frames of it already played
    std::uint64_t epoch_ = 0;  // the discardBefore_ the count runs from
    std::uint64_t frames_ = 0;
};

} // namespace lyre
