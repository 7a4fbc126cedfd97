#pragma once
// What the benchmarks print: the machine's state (cores and load average)
// with every result, and one block per comparison of ours with a peer,
// medians with their ranges, in a form that is read by people and easy to
// grep.
//
// Threads: the benchmark's main thread.

#include "ChildProcess.h"

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lyre::bench {

// Where the measurements go: the standard output the benchmark was started
// with. The lines the player itself prints while it is measured go to the
// process's standard output, which keepReportApart() moves to /dev/null.
std::FILE* report();
void keepReportApart();

// "machine <when>: 8 cores, load average 0.41 0.52 0.60 (1, 5, 15 min)".
// Ratios are only worth reading when the load stayed well below the cores.
void printMachine(const char* when);

// What a comparison is held to: ours at most `wall` times the peer's wall
// time and, when given, at most `cpu` times its CPU time.
struct Target {
    double wall = 1.0;
    std::optional<double> cpu;
    bool byCpuOnly = false; // playback: only the CPU time counts (both run in real time)
};

// One side of a comparison. `check` runs after each run of it (outside the
// timing): false marks the run wrong, as a non-zero exit status does.
struct Command {
    std::string name; // "ours", "ffmpeg", "ffmpeg -threads 1", "mpv"
    std::vector<std::string> argv;
    std::map<std::string, std::string> environment;
    std::function<bool()> check;
    std::optional<Target> target; // for a peer; none: a row for reading only
};

// "<label> vs <peer>: ours ..., peer ..., ratio (ours/peer) wall R, cpu R;
// target ...: met|MISSED|INVALID", then the two command lines.
void printComparison(const std::string& label, const Command& ours, const CostSummary& oursCost,
                     const Command& peer, const CostSummary& peerCost);

// Runs ours and then each peer in turn, `runs` rounds, each run checked, and
// prints one comparison per peer and the machine's state after them.
void compareAlternating(const std::string& label, const Command& ours, const std::vector<Command>& peers, int runs);

// Every run's measure, with its check applied to the exit status.
ChildCost runChecked(const Command& command);

// "10,60" as {10, 60}; throws std::invalid_argument for an empty list.
std::vector<int> minutesList(const std::string& text);

// The benchmarks' floor for runs per side: fewer say too little on a machine
// that other people use.
constexpr int MinimumRuns = 5;

} // namespace lyre::bench
