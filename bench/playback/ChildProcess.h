#pragma once
// Runs one program as a child process and measures it as the kernel counts
// it: wall time from spawn to exit, the user and system CPU time and the
// peak resident size that wait4 reports for that child alone. Every
// benchmark measures our program and the peers' tools this same way, so
// start-up costs count on both sides.
//
// Threads: called from the benchmark's main thread only.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace lyre::bench {

struct ChildCost {
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    long peakKiB = 0;    // ru_maxrss
    int exitStatus = -1; // the exit code, or -1 when the child did not exit normally
    double cpuSeconds() const { return userSeconds + systemSeconds; }
};

// A started child: argv[0] (looked up in PATH) with argv, the environment of
// this process plus `extraEnvironment`, standard input, output and error on
// /dev/null, and each descriptor of `passedDescriptors` (the child's number
// to this process's descriptor) handed on. Throws std::runtime_error when the
// child cannot be started. wait() must be called once; children that run at
// the same time are each measured on their own.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnvironment = {},
          const std::map<int, int>& passedDescriptors = {});
    ChildCost wait();
    int pid() const { return pid_; }
    std::chrono::steady_clock::time_point started() const { return started_; }

private:
    std::string name_;
    int pid_ = 0;
    std::chrono::steady_clock::time_point started_;
};

inline ChildCost runChild(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extraEnvironment = {})
{
    return Child(argv, extraEnvironment).wait();
}

// The median of several runs and their range.
struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread spreadOf(std::vector<double> values);

// Several runs of one command, each measure taken separately.
struct CostSummary {
    Spread wall, cpu, peakKiB;
    std::size_t runs = 0;
    bool allSucceeded = true; // every run exited with status 0 and passed its check
};
CostSummary summarize(const std::vector<ChildCost>& runs);

// argv joined with spaces, for the report.
std::string commandLine(const std::vector<std::string>& argv);

} // namespace lyre::bench
