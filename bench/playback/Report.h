#pragma once
// The lines the playback benchmarks print: one line per measurement, in a
// form that is read by people and easy to grep.
//
// Threads: the benchmark's main thread.

#include "ChildProcess.h"

#include <string>

namespace lyre::bench {

// "<label>: ours W s wall, C s cpu; <peer> W s wall, C s cpu; ratio (ours/<peer>) wall R, cpu R;
// target ours <= T x <peer> (by <measure>): met|MISSED", then the two commands.
void printComparison(const std::string& label, const CostSummary& ours, const std::string& oursCommand,
                     const std::string& peer, const CostSummary& theirs, const std::string& theirsCommand,
                     bool targetOnCpu);

} // namespace lyre::bench
