#pragma once
// Decoding a whole file through the player's fill path against
// `ffmpeg -i F -f f32le -y /dev/null` (its decoder's own threads, what a
// user waits for) and the same with `-threads 1` (the cost per thread), all
// as child processes, alternating, several runs each. Every timed run of
// ours checks that it decoded as many frames as the untimed one.
//
// Threads: the benchmark's main thread.

#include <QString>
#include <cstdint>
#include <string>

namespace lyre::bench {

// The child's side: decodes `path` through the fill path. Exit status 0 when
// it decoded exactly `expectedFrames` frames.
int decodeChildMain(const QString& path, std::uint64_t expectedFrames);

void runDecodeBenchmark(const std::string& self, const std::string& file, int runs);

} // namespace lyre::bench
