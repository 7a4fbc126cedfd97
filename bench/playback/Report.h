#pragma once
// The lines the playback benchmarks print: one line per measurement, in a
// form that is read by people and easy to grep.
//
// Threads: the benchmark's main thread.

#include "ChildProcess.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lyre::bench {

// Where the measurements go: the standard output the benchmark was started
// with. The lines the player itself prints while it is measured go to the
// process's standard output, which keepReportApart() moves to /dev/null.
std::FILE* report();
void keepReportApart();

// "<label>: ours W s wall, C s cpu; <peer> W s wall, C s cpu; ratio (ours/<peer>) wall R, cpu R;
// target ours <= T x <peer> (by <measure>): met|MISSED", then the two commands.
void printComparison(const std::string& label, const CostSummary& ours, const std::string& oursCommand,
                     const std::string& peer, const CostSummary& theirs, const std::string& theirsCommand,
                     bool targetOnCpu);

// Runs the two commands as child processes, alternating, `runs` times each,
// and prints their comparison by wall time.
void compareAlternating(const std::string& label, const std::vector<std::string>& ours, const std::string& peer,
                        const std::vector<std::string>& theirs, int runs);

} // namespace lyre::bench
