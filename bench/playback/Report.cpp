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

void compareAlternating(const std::string& label, const std::vector<std::string>& ours, const std::string& peer,
                        const std::vector<std::string>& theirs, int runs)
{
    std::vector<ChildCost> oursRuns, theirRuns;
    for (int i = 0; i < runs; ++i) {
        oursRuns.push_back(runChild(ours));
        theirRuns.push_back(runChild(theirs));
    }
    printComparison(label, summarize(oursRuns), commandLine(ours), peer, summarize(theirRuns), commandLine(theirs),
                    false);
}

} // namespace lyre::bench
