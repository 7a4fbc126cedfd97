/*
 * Formats and prints the benchmark results and runs the alternating comparisons.
 * compareAlternating runs each Command through runChecked, which folds a failed check into the
 * exit status. It then summarizes the runs and passes each pair to printComparison.
 * printComparison builds a verdict from the peer's Target and writes to the report stream, which
 * keepReportApart may move off standard output.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace lyre::bench {

namespace {

// Standard output until keepReportApart succeeds; report() always returns this stream.
std::FILE* reportStream = stdout;

std::string range(const Spread& s, const char* unit, double scale = 1)
{
    char text[96];
    // One measure as a median and range, scaled: a peak of 51 200 KiB with a scale of 1/1024
    // prints as 50.000 MiB.
    std::snprintf(text, sizeof text, "%.3f %s [%.3f, %.3f]", s.median * scale, unit, s.min * scale, s.max * scale);
    return text;
}

std::string costText(const CostSummary& cost)
{
    return range(cost.wall, "s wall") + ", " + range(cost.cpu, "s cpu") + ", peak " +
           range(cost.peakKiB, "MiB", 1.0 / 1024);
}

// A peer median of zero or below gives a ratio of 0 instead of a division by zero.
double ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

std::string shownCommand(const Command& command)
{
    std::string line;
    for (const auto& [name, value] : command.environment)
        line += name + "=" + value + " ";
    return line + commandLine(command.argv);
}

} // namespace

std::FILE* report() { return reportStream; }

void keepReportApart()
{
    // Flushes first so that text already buffered for stdout reaches the real output before
    // descriptor 1 is redirected.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    std::FILE* stream = saved >= 0 ? fdopen(saved, "w") : nullptr;
    // dup2 points descriptor 1 at /dev/null, which silences everything written to it, while the
    // saved duplicate keeps the original output; that duplicate is line-buffered so each report
    // line appears at once.
    if (!stream || null < 0 || dup2(null, STDOUT_FILENO) < 0)
        return; // the player's lines then stay mixed in
    close(null);
    setvbuf(stream, nullptr, _IOLBF, 0);
    reportStream = stream;
}

void printMachine(const char* when)
{
    double load[3] = {-1, -1, -1};
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = -1;
        std::fclose(file);
    }
    std::fprintf(report(), "machine %s: %u cores, load average %.2f %.2f %.2f (1, 5, 15 min)\n", when,
                 std::thread::hardware_concurrency(), load[0], load[1], load[2]);
    std::fflush(report());
}

void printComparison(const std::string& label, const Command& ours, const CostSummary& oursCost,
                     const Command& peer, const CostSummary& peerCost)
{
    const double wallRatio = ratio(oursCost.wall.median, peerCost.wall.median);
    const double cpuRatio = ratio(oursCost.cpu.median, peerCost.cpu.median);
    std::string verdict = "for reading (no target)";
    if (peer.target) {
        const Target& t = *peer.target;
        // byCpuOnly ignores the wall ratio, and a target without a cpu bound meets that half.
        // Example: an ours cpu median of 0.8 s against a peer's 1.0 s gives 0.80 <= 1.00, so the
        // target is met.
        const bool wallMet = t.byCpuOnly || wallRatio <= t.wall;
        const bool cpuMet = !t.cpu || cpuRatio <= *t.cpu;
        char text[160];
        if (t.byCpuOnly)
            std::snprintf(text, sizeof text, "target cpu <= %.2f x %s", t.cpu.value_or(1.0), peer.name.c_str());
        else if (t.cpu)
            std::snprintf(text, sizeof text, "target wall <= %.2f x and cpu <= %.2f x %s", t.wall, *t.cpu,
                          peer.name.c_str());
        else
            std::snprintf(text, sizeof text, "target wall <= %.2f x %s", t.wall, peer.name.c_str());
        verdict = std::string(text) + ": " + (wallMet && cpuMet ? "met" : "MISSED");
    }
    // A failed run on either side overrides every verdict, including a row that has no target.
    if (!oursCost.allSucceeded || !peerCost.allSucceeded)
        verdict = "INVALID (a run failed or gave a wrong result)";
    std::fprintf(report(), "%s vs %s, %zu runs each: ours %s; %s %s; ratio (ours/%s) wall %.2f, cpu %.2f; %s\n",
                 label.c_str(), peer.name.c_str(), oursCost.runs, costText(oursCost).c_str(), peer.name.c_str(),
                 costText(peerCost).c_str(), peer.name.c_str(), wallRatio, cpuRatio, verdict.c_str());
    std::fprintf(report(), "    ours: %s\n    %s: %s\n", shownCommand(ours).c_str(), peer.name.c_str(),
                 shownCommand(peer).c_str());
    std::fflush(report());
}

ChildCost runChecked(const Command& command)
{
    ChildCost cost = runChild(command.argv, command.environment);
    // The check runs only after a clean exit; status 100 marks a run whose check failed.
    if (cost.exitStatus == 0 && command.check && !command.check())
        cost.exitStatus = 100;
    return cost;
}

void compareAlternating(const std::string& label, const Command& ours, const std::vector<Command>& peers, int runs)
{
    std::vector<ChildCost> oursRuns;
    std::vector<std::vector<ChildCost>> peerRuns(peers.size());
    // Ours and every peer run once per round, so slow changes in the machine's load fall on all
    // sides alike.
    for (int i = 0; i < runs; ++i) {
        oursRuns.push_back(runChecked(ours));
        for (std::size_t p = 0; p < peers.size(); ++p)
            peerRuns[p].push_back(runChecked(peers[p]));
    }
    const CostSummary oursCost = summarize(oursRuns);
    for (std::size_t p = 0; p < peers.size(); ++p)
        printComparison(label, ours, oursCost, peers[p], summarize(peerRuns[p]));
    printMachine("after");
}

std::vector<int> minutesList(const std::string& text)
{
    std::vector<int> minutes;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        // Each comma-separated item goes through atoi and is floored at 1: "10,60" gives {10, 60},
        // "0,x" gives {1, 1}, and a trailing comma adds nothing.
        minutes.push_back(std::max(1, std::atoi(text.substr(at, comma - at).c_str())));
        at = comma + 1;
    }
    // Only an empty string leaves the list empty.
    if (minutes.empty())
        throw std::invalid_argument("--minutes takes a list such as 10,60");
    return minutes;
}

} // namespace lyre::bench
