#include "Report.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace lyre::bench {

namespace {
std::FILE* reportStream = stdout;
}

std::FILE* report() { return reportStream; }

void keepReportApart()
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    std::FILE* stream = saved >= 0 ? fdopen(saved, "w") : nullptr;
    if (!stream || null < 0 || dup2(null, STDOUT_FILENO) < 0)
        return; // the player's lines then stay mixed in
    close(null);
    setvbuf(stream, nullptr, _IOLBF, 0);
    reportStream = stream;
}

void printComparison(const std::string& label, const CostSummary& ours, const std::string& oursCommand,
                     const std::string& peer, const CostSummary& theirs, const std::string& theirsCommand,
                     bool targetOnCpu)
{
    const double wallRatio = theirs.wallSeconds > 0 ? ours.wallSeconds / theirs.wallSeconds : 0;
    const double cpuRatio = theirs.cpuSeconds > 0 ? ours.cpuSeconds / theirs.cpuSeconds : 0;
    const double judged = targetOnCpu ? cpuRatio : wallRatio;
    const bool valid = ours.allSucceeded && theirs.allSucceeded;
    std::fprintf(report(), "%s: ours %.3f s wall, %.3f s cpu; %s %.3f s wall, %.3f s cpu; ratio (ours/%s) wall %.2f, cpu %.2f; "
                "target ours <= 1.0 x %s (by %s): %s\n",
                label.c_str(), ours.wallSeconds, ours.cpuSeconds, peer.c_str(), theirs.wallSeconds, theirs.cpuSeconds,
                peer.c_str(), wallRatio, cpuRatio, peer.c_str(), targetOnCpu ? "cpu" : "wall",
                !valid ? "INVALID (a run failed)" : judged <= 1.0 ? "met" : "MISSED");
    std::fprintf(report(), "    ours:   %s\n    %s: %s\n", oursCommand.c_str(), peer.c_str(), theirsCommand.c_str());
    std::fflush(report());
}

} // namespace lyre::bench
