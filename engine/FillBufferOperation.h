#pragma once
// One fill of one playback buffer: decodes the player's chosen audio stream
// into the buffer until it is full, the file ends or the fill is cancelled.
//
// Threads: main() runs on a worker of the player's serial fill queue; cancel()
// may come from any thread; reachedEndOfFile() is read by the player's
// completions after main() has returned.

#include "Lifeline.h"
#include "core/OperationQueue.h"

#include <atomic>
#include <memory>

namespace lyre {

class AudioPlayer;
class AudioPCMBuffer;

class FillBufferOperation final : public Operation {
public:
    // Empties the buffer: a fill always starts from frame 0. The operation
    // refers to its player without keeping it alive (through the player's
    // lifeline), and does nothing once the player is gone.
    FillBufferOperation(AudioPlayer& audioPlayer, std::shared_ptr<AudioPCMBuffer> buffer);

    AudioPlayer& audioPlayer() const { return audioPlayer_; }
    const std::shared_ptr<AudioPCMBuffer>& buffer() const { return buffer_; }
    void setBuffer(std::shared_ptr<AudioPCMBuffer> buffer) { buffer_ = std::move(buffer); }
    // True when reading the file came to its end during this fill and every
    // decoded sample is in the buffer.
    bool reachedEndOfFile() const { return reachedEndOfFile_.load(); }
    void setReachedEndOfFile(bool reached) { reachedEndOfFile_.store(reached); }
    // True when reading the file failed during this fill: the fill ended as
    // at the end of the file (reachedEndOfFile), and playback stops there.
    bool readFailed() const { return readFailed_.load(); }

protected:
    void main() override;

private:
    AudioPlayer& audioPlayer_;
    std::shared_ptr<Lifeline> lifeline_;
    std::shared_ptr<AudioPCMBuffer> buffer_;
    std::atomic<bool> reachedEndOfFile_{false};
    std::atomic<bool> readFailed_{false};
};

} // namespace lyre
