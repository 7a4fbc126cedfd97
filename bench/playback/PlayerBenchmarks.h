#pragma once
// The player-level measurements, all through AudioPlayer's public interface
// on the null output (LYRE_AUDIO_OUTPUT=null, which renders in real time):
//
// - open: from creating the player (opening the file) through prepareToPlay
//   to the third buffer scheduled on the player node;
// - seek: from seekToTime to the first buffer of the new position scheduled,
//   for targets across the file while it plays;
// - cpu: the CPU time of a process that plays 30 seconds in real time,
//   against `ffplay -nodisp -autoexit -t 30` on SDL's dummy audio driver and,
//   when it is installed, `mpv --no-video --ao=null --end=30`, all child
//   processes measured by wait4, running side by side.
//
// Threads: the benchmark's main thread drives the player; the player's own
// threads fill and render as in the application.

#include <QString>
#include <string>

namespace lyre::bench {

void runOpenBenchmark(const std::string& file, int runs);
void runSeekBenchmark(const std::string& file);
void runPlaybackCpuBenchmark(const std::string& self, const std::string& file, int runs, int seconds);

// The child's side of the cpu measurement: plays `seconds` of `path` with a
// Qt event loop on the main thread, as the application would. Exit status 0
// when the position has moved on by at least nine tenths of the time.
int playChildMain(int argc, char** argv, const QString& path, int seconds);

} // namespace lyre::bench
