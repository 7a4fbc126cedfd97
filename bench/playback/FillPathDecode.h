#pragma once
// Decodes a whole file the way the player's fills do: the best audio stream,
// opened and set up by the shared media steps, decoded into half-second
// buffers of the player's output format, one packet per pass under a lock,
// with a buffer counted full when a next frame of the last one's size would
// not fit.
//
// Threads: runs on the calling thread only.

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
