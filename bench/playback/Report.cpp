#include "Report.h"

#include <cstdio>

namespace lyre::bench {

void printComparison(const std::string& label, const CostSummary& ours, const std::string& oursCommand,
                     const std::string& peer, const CostSummary& theirs, const std::string& theirsCommand,
                     bool targetOnCpu)
{
    const double wallRatio = theirs.wallSeconds > 0 ? ours.wallSeconds / theirs.wallSeconds : 0;
    const double cpuRatio = theirs.cpuSeconds > 0 ? ours.cpuSeconds / theirs.cpuSeconds : 0;
    const double judged = targetOnCpu ? cpuRatio : wallRatio;
    const bool valid = ours.allSucceeded && theirs.allSucceeded;
    std::printf("%s: ours %.3f s wall, %.3f s cpu; %s %.3f s wall, %.3f s cpu; ratio (ours/%s) wall %.2f, cpu %.2f; "
                "target ours <= 1.0 x %s (by %s): %s\n",
                label.c_str(), ours.wallSeconds, ours.cpuSeconds, peer.c_str(), theirs.wallSeconds, theirs.cpuSeconds,
                peer.c_str(), wallRatio, cpuRatio, peer.c_str(), targetOnCpu ? "cpu" : "wall",
                !valid ? "INVALID (a run failed)" : judged <= 1.0 ? "met" : "MISSED");
    std::printf("    ours:   %s\n    %s: %s\n", oursCommand.c_str(), peer.c_str(), theirsCommand.c_str());
    std::fflush(stdout);
}

} // namespace lyre::bench
