#pragma once
// Runs one program as a child process and measures it as the kernel counts
// it: wall time from spawn to exit, and the user and system CPU time that
// wait4 reports for that child alone. Every benchmark measures our program
// and the ffmpeg tools this same way, so start-up costs count on both sides.
//
// Threads: called from the benchmark's main thread only.

#include <map>
#include <string>
#include <vector>

namespace lyre::bench {

struct ChildCost {
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    int exitStatus = -1; // the exit code, or -1 when the child did not exit normally
    double cpuSeconds() const { return userSeconds + systemSeconds; }
};

// Runs argv[0] (looked up in PATH) with argv, the environment of this process
// plus `extraEnvironment`, and standard input, output and error on /dev/null.
// Throws std::runtime_error when the child cannot be started.
ChildCost runChild(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& extraEnvironment = {});

// Medians over several runs of one command, each measure taken separately.
struct CostSummary {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    bool allSucceeded = true; // every run exited with status 0
};
CostSummary summarize(const std::vector<ChildCost>& runs);

// argv joined with spaces, for the report.
std::string commandLine(const std::vector<std::string>& argv);

} // namespace lyre::bench
