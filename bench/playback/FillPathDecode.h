#pragma once
// Decodes a whole file through the player's own fill path: a player opened
// and set up as the application opens it (without its engine), and one
// FillBufferOperation after the other on a serial queue, each filling the
// next of three half-second buffers of the player's output format, until a
// fill reaches the end of the file.
//
// Threads: the calling thread waits for the end; the fills and their
// completions run on the queue's worker ("lyre-bench-fill"), as the player's
// run on its own fill queue.

#include <QString>
#include <cstdint>

namespace lyre::bench {

struct DecodeResult {
    std::uint64_t frames = 0;  // frames written into buffers
    std::uint64_t buffers = 0; // fills, counting the last (possibly short) one
    double sampleRate = 0;
    std::uint32_t channels = 0;
};

// Throws lyre::Error when the file does not open.
DecodeResult decodeThroughFills(const QString& path);

} // namespace lyre::bench
