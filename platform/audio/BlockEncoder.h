#pragma once
// The encoding half of the m4a writer: blocks of the encoder's frame size,
// filled in place by the writer, encoded a batch at a time, their packets
// handed back in the order of the blocks.
//
// An encoder whose packets are each coded from their own block alone (Apple
// Lossless: no state passes from one block to the next, and no delay) may
// get two contexts of the same settings. The blocks of a batch then go to
// them alternately: the even ones are encoded on the calling thread while a
// thread of the encoder's own encodes the odd ones. Each context gives for a
// block exactly the packet a single context gives, so the file is the same
// byte for byte, written in about half the time. An encoder that carries
// state from block to block (AAC: its psychoacoustic model, bit reservoir
// and priming delay) has one context, and everything runs on the caller.
//
// Threads: one thread at a time calls the BlockEncoder (the writer's). With
// two contexts, encode() runs the odd blocks on "lyre-encode-odd" and
// returns only once that thread is done with them; the thread is idle
// otherwise, and is joined when the BlockEncoder goes.

#include "ffmpeg/FFmpeg.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lyre {

class OperationQueue;

class BlockEncoder {
public:
    // `open` makes one opened encoder context; it is called `contexts` times
    // (1 or 2) and may throw, which ends the construction.
    BlockEncoder(const std::function<ff::CodecContext()>& open, int contexts);
    ~BlockEncoder();
    BlockEncoder(const BlockEncoder&) = delete;
    BlockEncoder& operator=(const BlockEncoder&) = delete;

    // The first context: the stream's parameters are taken from it.
    const AVCodecContext& context() const { return *contexts_.front(); }
    int frameSize() const { return frameSize_; }

    // The block being filled: frameSize() samples a channel in the encoder's
    // sample format, writable. Null when memory ran out.
    AVFrame* filling();
    // The filling block holds `samples` samples (a short one only at the
    // end): it joins the batch, and the next block is filled. True when the
    // batch is full and encode() is due.
    bool queue(int samples);
    bool hasQueued() const { return queued_ > 0; }

    using Mux = std::function<void(AVPacket&)>;
    // Encodes the batch, then passes every packet it gave to `mux`, in the
    // order of the blocks; a packet's data is unreferenced after its call.
    // Returns 0, or the first error of an encoder (nothing is muxed then).
    // An exception from `mux` leaves the rest of the batch unmuxed.
    int encode(const Mux& mux);
    // After the last block: asks every context for what it still holds.
    int drain(const Mux& mux);

private:
    // The packets one context gave for its share of a batch, in order; the
    // packets are kept for the next batch.
    struct Output {
        std::vector<ff::Packet> packets;
        std::size_t used = 0;
    };

    int encodeShare(std::size_t context);
    int receive(std::size_t context, int& count);
    void muxBatch(const Mux& mux);

    std::vector<ff::CodecContext> contexts_;
    int frameSize_ = 0;
    std::vector<ff::Frame> blocks_; // the batch, then the filling block; kept for the next batch
    std::vector<int> packetCounts_; // per block of the batch
    std::vector<Output> outputs_;   // per context
    std::size_t queued_ = 0;
    std::int64_t nextPts_ = 0;
    std::unique_ptr<OperationQueue> helper_; // with two contexts: runs the odd blocks
};

} // namespace lyre
