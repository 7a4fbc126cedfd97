// lyre-bench-launch: how long Lyre takes from being started to being of use,
// and what an open, paused window costs while nobody touches it.
//
//   xvfb-run -a build/bench/lyre-bench-launch [--runs N] [--idle-seconds S]
//
// - window: `lyre FILE` from the spawn to its document window exposed with
//   the player's three buffers scheduled, against `ffplay -nodisp -autoexit
//   FILE` from the spawn to its first audio callback (SDL's disk driver
//   writing into a pipe this program reads: the first bytes are the first
//   callback's). Both on SDL's disk driver. Target: under 300 ms.
// - panel: `lyre` with no file, from the spawn to its open panel exposed
//   (the panel comes half a second after launching has finished, by design).
// - idle: the CPU of `lyre FILE` over S seconds (default 20) once its window
//   stands, paused, on the null output and on SDL's dummy driver, from
//   /proc. Target: below 0.5 % of one core.
//
// Runs alternate between the three launches, N times each (default 10); the
// medians are printed with every run. Each launch of lyre gets empty
// settings, state and runtime folders, so nothing is restored and no other
// instance answers. The measured lyre is this program run again with the
// probe of LaunchProbe.h switched on; it is lyre's ApplicationMain, scenes
// and libraries.
//
// Threads: the main thread only (the children are processes).

#include "LaunchProbe.h"
#include "playback/ChildProcess.h"
#include "ui/Application.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lyre::bench::Child;

namespace {

constexpr int timeoutMs = 20'000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A folder that goes with its object.
struct TemporaryFolder {
    fs::path path;
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "lyre-bench-launch-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Empty settings, state and runtime folders for one launch of lyre.
std::map<std::string, std::string> freshLyreEnvironment(const TemporaryFolder& folder)
{
    for (const char* name : {"config", "state", "runtime", "data"})
        fs::create_directories(folder.path / name);
    fs::permissions(folder.path / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    return {
        {"XDG_CONFIG_HOME", (folder.path / "config").string()},
        {"XDG_STATE_HOME", (folder.path / "state").string()},
        {"XDG_RUNTIME_DIR", (folder.path / "runtime").string()},
        {"XDG_DATA_HOME", (folder.path / "data").string()},
    };
}

// Waits until the descriptor has something to read; false on time-out or
// when the child has gone without writing.
bool waitReadable(int fd, Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const int remaining = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        const int ready = poll(&p, 1, std::max(1, std::min(remaining, 50)));
        if (ready > 0 && (p.revents & POLLIN))
            return true;
        if (ready > 0 && (p.revents & POLLHUP))
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a pipe with no writer yet
    }
    return false;
}

void stop(Child& child)
{
    kill(child.pid(), SIGKILL);
    child.wait();
}

// A descriptor number the child can be given at 3 without clashing.
int highDescriptor(int fd)
{
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

// This program started again as lyre with its probe, with folders of its
// own; ready once the probe has reported, `seconds` after the spawn. Killed
// with its object.
struct ProbedLyre {
    TemporaryFolder folder;
    std::unique_ptr<Child> child;
    bool ready = false;
    double seconds = 0;

    ProbedLyre(const std::string& self, const std::vector<std::string>& files, const char* wait,
               std::map<std::string, std::string> environment)
    {
        environment.merge(freshLyreEnvironment(folder));
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const int readEnd = highDescriptor(fds[0]);
        const int writeEnd = highDescriptor(fds[1]);
        environment[lyre::bench::launchReportFdVariable] = "3";
        environment[lyre::bench::launchWaitVariable] = wait;
        std::vector<std::string> argv{self};
        argv.insert(argv.end(), files.begin(), files.end());
        child = std::make_unique<Child>(argv, environment, std::map<int, int>{{3, writeEnd}});
        close(writeEnd);
        ready = waitReadable(readEnd, child->started() + std::chrono::milliseconds(timeoutMs));
        seconds = std::chrono::duration<double>(Clock::now() - child->started()).count();
        close(readEnd);
    }
    ~ProbedLyre() { stop(*child); }
};

std::optional<double> launchLyre(const std::string& self, const std::vector<std::string>& files, const char* wait,
                                 const std::map<std::string, std::string>& environment)
{
    ProbedLyre lyre(self, files, wait, environment);
    return lyre.ready ? std::optional(lyre.seconds) : std::nullopt;
}

// Seconds from spawning ffplay to the first bytes of its first audio callback.
std::optional<double> launchFfplay(const std::string& file)
{
    TemporaryFolder folder;
    const fs::path fifo = folder.path / "audio";
    if (mkfifo(fifo.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Child child({"ffplay", "-nodisp", "-autoexit", file},
                {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", fifo.string()}});
    const bool ready = waitReadable(readEnd, child.started() + std::chrono::milliseconds(timeoutMs));
    const double seconds = std::chrono::duration<double>(Clock::now() - child.started()).count();
    stop(child);
    close(readEnd);
    return ready ? std::optional(seconds) : std::nullopt;
}

// The user and system CPU time of a running process, in seconds.
double cpuSecondsOf(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Percent of one core that an open, paused window of lyre takes.
std::optional<double> idleCpu(const std::string& self, const std::string& file,
                              const std::map<std::string, std::string>& environment, int seconds)
{
    ProbedLyre lyre(self, {file}, "window", environment);
    if (!lyre.ready)
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the launch's own work settles
    const double before = cpuSecondsOf(lyre.child->pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = cpuSecondsOf(lyre.child->pid()) - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * used / elapsed;
}

std::string milliseconds(const std::vector<double>& runs)
{
    std::string text;
    for (double run : runs)
        text += (text.empty() ? "" : " ") + std::to_string(int(run * 1000 + 0.5));
    return text;
}

void printLaunch(const char* label, const std::vector<double>& runs, int failures)
{
    std::printf("%s: median %.0f ms over %zu runs (%s ms)%s\n", label, median(runs) * 1000, runs.size(),
                milliseconds(runs).c_str(), failures ? (", " + std::to_string(failures) + " timed out").c_str() : "");
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv(lyre::bench::launchReportFdVariable))
        return lyre::ApplicationMain(argc, argv); // the measured lyre

    int runs = 10;
    int idleSeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--idle-seconds") == 0)
            idleSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "lyre-bench-launch needs an X server: run it under xvfb-run -a\n");
        return 2;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (std::system("sh " LYRE_BENCH_MEDIA_SCRIPT " " LYRE_BENCH_MEDIA_DIR " 600") != 0) {
        std::fprintf(stderr, "making the media failed\n");
        return 1;
    }
    const std::string file = LYRE_BENCH_MEDIA_DIR "/long-600.flac";
    const std::map<std::string, std::string> disk{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};

    std::vector<double> ffplay, window, panel;
    int ffplayFailures = 0, windowFailures = 0, panelFailures = 0;
    for (int run = 0; run < runs; ++run) {
        if (auto t = launchFfplay(file))
            ffplay.push_back(*t);
        else
            ++ffplayFailures;
        if (auto t = launchLyre(self, {file}, "window", disk))
            window.push_back(*t);
        else
            ++windowFailures;
        if (auto t = launchLyre(self, {}, "panel", disk))
            panel.push_back(*t);
        else
            ++panelFailures;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("machine: %ld cores, load average %.2f %.2f %.2f (ratios mean most on a quiet machine)\n",
                sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);
    std::printf("file: %s (ten minutes of 16-bit stereo FLAC at 44.1 kHz)\n", file.c_str());
    printLaunch("ffplay -nodisp -autoexit FILE to its first audio callback", ffplay, ffplayFailures);
    printLaunch("lyre FILE to its window with three buffers scheduled", window, windowFailures);
    printLaunch("lyre to its open panel (half a second of it is the delay by design)", panel, panelFailures);
    if (!ffplay.empty() && !window.empty())
        std::printf("ratio (lyre window / ffplay first callback): %.2f\n", median(window) / median(ffplay));
    if (!window.empty())
        std::printf("target lyre FILE to its window under 300 ms: %s\n", median(window) < 0.3 ? "met" : "MISSED");

    const std::pair<const char*, std::map<std::string, std::string>> outputs[] = {
        {"null output", {{"LYRE_AUDIO_OUTPUT", "null"}}},
        {"SDL dummy driver", {{"SDL_AUDIODRIVER", "dummy"}}},
    };
    for (const auto& [name, environment] : outputs) {
        if (auto percent = idleCpu(self, file, environment, idleSeconds))
            std::printf("idle CPU of an open, paused window (%s, %d s): %.2f %% of one core; target below 0.5 %%: %s\n",
                        name, idleSeconds, *percent, *percent < 0.5 ? "met" : "MISSED");
        else
            std::printf("idle CPU (%s): the window did not come up\n", name);
    }
    return 0;
}
