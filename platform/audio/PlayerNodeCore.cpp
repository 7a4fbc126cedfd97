#include "PlayerNodeCore.h"

#include "EngineRenderState.h"
#include "core/Error.h"
#include "core/Strings.h"

#include <algorithm>

namespace lyre {

// The render thread may use no atomic that falls back to a lock.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void PlayerNodeCore::attach(const std::shared_ptr<EngineRenderState>& engine)
{
    std::scoped_lock lock(mutex_);
    if (engine_ && engine_ != engine)
        throw Error::make(QStringLiteral("The player node is attached to another engine."));
    if (!engine_ && engine && playing_.load(std::memory_order_relaxed))
        engine->nodeStartedPlaying();
    engine_ = engine;
}

void PlayerNodeCore::schedule(std::shared_ptr<AudioPCMBuffer> buffer, std::function<void()> completion)
{
    std::scoped_lock lock(mutex_);
    const std::uint32_t frames = buffer ? buffer->frameLength() : 0;
    entries_.push_back({nextSequence_++, std::move(buffer), std::move(completion), frames});
    publishLocked();
}

void PlayerNodeCore::publishLocked()
{
    if (nextUnpublished_ == nextSequence_)
        return;
    // The render thread reads no buffer below this bound again, so the slots
    // of those buffers are free.
    const std::uint64_t lowest =
        std::max(playedBefore_.load(std::memory_order_acquire), discardBefore_.load(std::memory_order_relaxed));
    const std::uint64_t first = entries_.front().sequence;
    while (nextUnpublished_ < nextSequence_ && nextUnpublished_ < lowest + SlotCount) {
        const Entry& entry = entries_[nextUnpublished_ - first];
        Slot& slot = slots_[nextUnpublished_ % SlotCount];
        slot.planes = entry.buffer ? entry.buffer->floatChannelData() : nullptr;
        slot.channelCount = entry.buffer ? entry.buffer->format().channelCount() : 0;
        slot.frames = entry.frames;
        ++nextUnpublished_;
    }
    published_.store(nextUnpublished_, std::memory_order_release);
}

void PlayerNodeCore::play()
{
    std::scoped_lock lock(mutex_);
    setPlayingLocked(true);
}

void PlayerNodeCore::pause()
{
    std::scoped_lock lock(mutex_);
    setPlayingLocked(false);
}

void PlayerNodeCore::setPlayingLocked(bool playing)
{
    const bool was = playing_.exchange(playing, std::memory_order_acq_rel);
    // Told under mutex_, so that the engine's count follows this node's
    // changes in the order they were made.
    if (engine_ && playing && !was)
        engine_->nodeStartedPlaying();
    else if (engine_ && !playing && was)
        engine_->nodeStoppedPlaying();
}

void PlayerNodeCore::stop()
{
    std::scoped_lock lock(mutex_);
    setPlayingLocked(false);
    for (Entry& entry : entries_)
        entry.discarded = true;
    // Buffers never published stay unpublished: published_ only ever grows
    // over slots that hold what the render thread may read.
    nextUnpublished_ = nextSequence_;
    discardBefore_.store(nextSequence_, std::memory_order_seq_cst);
    if (engine_) {
        // Still under mutex_: no slot may be rewritten while a pass that has
        // not seen the discard could read it.
        engine_->waitForPassInProgress();
        engine_->wake();
    }
}

bool PlayerNodeCore::isPlaying() const
{
    return playing_.load(std::memory_order_acquire);
}

std::optional<std::int64_t> PlayerNodeCore::engineFrames() const
{
    std::scoped_lock lock(mutex_);
    if (!engine_)
        return std::nullopt;
    return engine_->renderedFrames();
}

double PlayerNodeCore::sampleRate() const
{
    std::scoped_lock lock(mutex_);
    return engine_ ? engine_->sampleRate() : 0;
}

std::int64_t PlayerNodeCore::playedFrames() const
{
    const std::uint64_t discardBefore = discardBefore_.load(std::memory_order_seq_cst);
    const std::uint64_t packed = playedFrames_.load(std::memory_order_acquire);
    if ((packed & ~CountMask) != tagOf(discardBefore))
        return 0; // stopped since the render thread last counted
    return std::int64_t(packed & CountMask);
}

void PlayerNodeCore::deliverCompletions()
{
    {
        std::scoped_lock lock(mutex_);
        const std::uint64_t playedBefore = playedBefore_.load(std::memory_order_acquire);
        while (!entries_.empty() && (entries_.front().discarded || entries_.front().sequence < playedBefore)) {
            due_.push_back(std::move(entries_.front()));
            entries_.pop_front();
        }
        publishLocked();
    }
    for (Entry& entry : due_) {
        if (!entry.completion)
            continue;
        try {
            entry.completion();
        } catch (const std::exception& error) {
            printLine(QStringLiteral("A buffer completion failed: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    due_.clear();
}

void PlayerNodeCore::render(float* const* planes, std::uint32_t channelCount, std::uint32_t frames) noexcept
{
    const std::uint64_t discardBefore = discardBefore_.load(std::memory_order_seq_cst);
    if (discardBefore != epoch_) {
        epoch_ = discardBefore;
        cursor_ = discardBefore;
        offset_ = 0;
        frames_ = 0;
        playedFrames_.store(tagOf(epoch_), std::memory_order_release);
    }
    if (!playing_.load(std::memory_order_acquire))
        return;

    const std::uint64_t published = published_.load(std::memory_order_acquire);
    std::uint32_t at = 0;
    while (cursor_ < published) {
        const Slot& slot = slots_[cursor_ % SlotCount];
        const std::uint32_t count = std::min(slot.frames - offset_, frames - at);
        if (count > 0)
            mix(slot, offset_, planes, channelCount, at, count);
        offset_ += count;
        at += count;
        if (offset_ < slot.frames)
            break; // the output is full; an empty buffer is passed at once
        ++cursor_;
        offset_ = 0;
        playedBefore_.store(cursor_, std::memory_order_release);
    }
    if (at > 0) {
        frames_ += at;
        playedFrames_.store(tagOf(epoch_) | (frames_ & CountMask), std::memory_order_release);
    }
}

void PlayerNodeCore::mix(const Slot& slot, std::uint32_t from, float* const* planes, std::uint32_t channelCount,
                         std::uint32_t at, std::uint32_t frames) const noexcept
{
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        // A mono buffer feeds every channel; a wider one gives its first channels.
        const float* source = c < slot.channelCount ? slot.planes[c] : slot.channelCount == 1 ? slot.planes[0] : nullptr;
        if (!source)
            continue;
        source += from;
        float* target = planes[c] + at;
        for (std::uint32_t i = 0; i < frames; ++i)
            target[i] += source[i];
    }
}

} // namespace lyre
