#pragma once
// The cost of measuring a duration that FFmpeg could only estimate from the
// bit rate: opening a three-hour MP3 without a Xing header (which reads every
// packet once, without decoding, to add up the duration) against
// `ffmpeg -i F -c copy -f null -`, the tool reading the same packets. Both
// are child processes measured by wait4.
//
// Threads: the benchmark's main thread.

#include <QString>
#include <string>

namespace lyre::bench {

void runDurationScanBenchmark(const std::string& self, const std::string& folder, int runs);

// The child's side: opens the file as a document would. Exit status 0 when
// the player has a duration.
int openChildMain(const QString& path);
// Opens a hostile file as a document would and writes to `out` how long that
// held the thread and what the duration became.
int hostileChildMain(const QString& path, const std::string& out);

} // namespace lyre::bench
