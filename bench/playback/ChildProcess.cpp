/*
 * Starts a benchmark child with posix_spawnp, with its standard descriptors on /dev/null, the
 * parent's environment overridden by the given variables, and chosen parent descriptors placed at
 * given child numbers. wait reaps the child with wait4 and turns its resource usage into wall,
 * user and system seconds and peak memory. summarize folds many such costs into median, minimum
 * and maximum spreads.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lyre::bench {

namespace {

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// The strings stay owned by the vectors; posix_spawn copies them.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    // posix_spawn needs both the argument and environment arrays to end with a null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An entry without an equals sign keeps its whole text as its name, because find returns
        // npos.
        const auto name = entry.substr(0, entry.find('='));
        // Names given in extra are dropped from the inherited environment here and appended below
        // with their new values, so each name appears once.
        if (!extra.contains(name))
            result.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        result.push_back(name + "=" + value);
    return result;
}

} // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnvironment,
             const std::map<int, int>& passedDescriptors)
    : name_(argv.front())
{
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environmentWith(extraEnvironment);
    auto argumentPointers = pointersTo(arguments);
    auto environmentPointers = pointersTo(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order, so a passed descriptor numbered 0 to 2 would replace these
    // /dev/null opens.
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    for (const auto& [childFd, parentFd] : passedDescriptors)
        posix_spawn_file_actions_adddup2(&actions, parentFd, childFd);
    // This is taken just before the spawn, so the wall time and the launch bench's deadlines both
    // include the spawn itself.
    started_ = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, name_.c_str(), &actions, nullptr, argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0)
        throw std::runtime_error("cannot start " + name_ + ": " + std::strerror(spawned));
    pid_ = pid;
}

ChildCost Child::wait()
{
    int status = 0;
    rusage usage{};
    // A wait interrupted by a signal is retried, and any other failure throws with the child's
    // name.
    while (wait4(pid_, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4 failed for " + name_ + ": " + std::strerror(errno));
    }
    ChildCost cost;
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    cost.userSeconds = seconds(usage.ru_utime);
    cost.systemSeconds = seconds(usage.ru_stime);
    // On Linux, ru_maxrss is measured in kilobytes.
    cost.peakKiB = usage.ru_maxrss;
    // A child killed by a signal reports -1, which summarize counts as a failed run.
    cost.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return cost;
}

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0)
        return {};
    // With an even count, the median is the mean of the two middle values: 1, 2, 4, 9 gives 3.
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front(), values.back()};
}

CostSummary summarize(const std::vector<ChildCost>& runs)
{
    std::vector<double> wall, cpu, peak;
    CostSummary summary;
    for (const auto& r : runs) {
        wall.push_back(r.wallSeconds);
        cpu.push_back(r.cpuSeconds());
        peak.push_back(double(r.peakKiB));
        summary.allSucceeded = summary.allSucceeded && r.exitStatus == 0;
    }
    summary.wall = spreadOf(wall);
    summary.cpu = spreadOf(cpu);
    summary.peakKiB = spreadOf(peak);
    summary.runs = runs.size();
    return summary;
}

std::string commandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const auto& a : argv)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

} // namespace lyre::bench
