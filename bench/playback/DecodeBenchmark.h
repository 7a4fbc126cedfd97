#pragma once
// Decoding a whole file through the player's fill path against
// `ffmpeg -i F -f f32le -y /dev/null`, both as child processes, alternating,
// several runs each.
//
// Threads: the benchmark's main thread.

#include <QString>
#include <string>

namespace lyre::bench {

// The child's side: decodes `path` through the fill path. Exit status 0 when
// it decoded at least one frame.
int decodeChildMain(const QString& path);

void runDecodeBenchmark(const std::string& self, const std::string& file, int runs);

} // namespace lyre::bench
