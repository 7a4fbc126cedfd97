#pragma once
// The bounded hand-off between an export's two stages. The decode stage (the
// export queue's worker, "lyre-export") fills buffers and hands them over in
// order; the encode stage ("lyre-export-encode") writes each one to the
// output file and gives it back to be filled again. At most `limit` buffers
// exist: made when first needed, reused after that, so decoding runs at most
// that many buffers ahead of the writing and a steady export allocates none.
//
// Threads: the decode stage calls takeEmpty, handOver and finish; the encode
// stage takeFilled, giveBack and stop; interrupt, stopped and interrupted may
// come from any thread. One mutex guards the buffers and the flags; both
// stages wait on one condition, and every change wakes both.
//
// Ownership: a buffer belongs to the hand-off while it waits in it and to
// the stage that took it until that stage hands it back; release() drops
// every buffer the hand-off holds.

#include "audio/AudioFormat.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace lyre {

class ExportHandoff {
public:
    using Buffer = std::unique_ptr<AudioPCMBuffer>;

    explicit ExportHandoff(std::size_t limit) : limit_(limit) {}
    ExportHandoff(const ExportHandoff&) = delete;
    ExportHandoff& operator=(const ExportHandoff&) = delete;

    // Decode stage. An empty buffer of `capacity` frames in `format`: one
    // given back, or a new one while fewer than the limit exist, or else the
    // next one given back. Null once interrupted or stopped.
    Buffer takeEmpty(const AudioFormat& format, std::uint32_t capacity);
    // The next buffer for the encode stage, in the order handed over.
    void handOver(Buffer buffer);
    // Nothing more comes: the encode stage ends once it has written what was
    // handed over.
    void finish();

    // Encode stage. The next buffer to write; null once everything handed
    // over before finish() is written, or once stopped.
    Buffer takeFilled();
    void giveBack(Buffer buffer);
    // Writing failed: the decode stage gets no further buffer, and what is
    // still handed over is not written.
    void stop();

    // Any thread (cancellation): the decode stage gets no further buffer; the
    // encode stage still writes what was handed over.
    void interrupt();
    bool interrupted() const { return interrupted_.load(); }
    bool stopped() const { return stopped_.load(); }

    // After the run, both stages done: drops every buffer the hand-off holds.
    void release();

private:
    const std::size_t limit_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // --- guarded by mutex_
    std::vector<Buffer> empty_;
    std::deque<Buffer> filled_;
    std::size_t made_ = 0; // buffers made in this run, wherever they are now
    bool finished_ = false;

    // Set under mutex_, read without it by the stages between their waits.
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stopped_{false};
};

} // namespace lyre
