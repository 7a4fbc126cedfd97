// lyre-bench-instance-flood: what a flood of idle connections on the
// instance socket leaves of the running instance.
//
//   build/bench/lyre-bench-instance-flood [--connections N]   (default 20000)
//
// Starts lyre with empty settings, state and runtime folders (offscreen, null
// output), opens N connections to its socket that never send a byte, then
// starts a second `lyre` with no file: it must be answered by the first
// (exit 0), not become a second instance. Prints how many of the N
// connections were taken, the time the second launch took, the first
// instance's descriptors and its CPU during the flood, and whether its
// socket is still there. Not a comparison with the ffmpeg tool: nothing of
// it decodes.
//
// Threads: the main thread only (the instances are processes).

#include <cerrno>
#include <chrono>
#include <csignal>
#include <algorithm>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

pid_t spawnLyre(const fs::path& folder)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (const char* name : {"config", "state", "data", "home"})
        ::setenv((std::string("XDG_") + name + "_HOME").c_str(), (folder / name).c_str(), 1);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LYRE_AUDIO_OUTPUT", "null", 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(LYRE_BINARY, LYRE_BINARY, nullptr);
    ::_exit(127);
}

int connectIdle(const std::string& path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// User and system CPU of a process, in clock ticks.
long cpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

size_t descriptorsOf(pid_t pid)
{
    std::error_code ignored;
    size_t count = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored); it != fs::directory_iterator();
         it.increment(ignored))
        ++count;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    int connections = 20'000;
    if (argc == 3 && std::string(argv[1]) == "--connections")
        connections = std::atoi(argv[2]);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, rlim_t(connections) + 1000);
    ::setrlimit(RLIMIT_NOFILE, &files);

    char pattern[] = "/tmp/lyre-bench-flood-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    for (const char* name : {"config", "state", "data", "home", "runtime"})
        fs::create_directories(folder / name);
    fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::string socketPath = (folder / "runtime" / "org.veldtwick.lyre.instance").string();

    const pid_t first = spawnLyre(folder);
    const auto started = Clock::now();
    while (!fs::exists(socketPath) && Clock::now() - started < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!fs::exists(socketPath)) {
        std::printf("INVALID: the first instance made no socket\n");
        return 1;
    }

    const long cpuBefore = cpuTicks(first);
    const auto floodStart = Clock::now();
    std::vector<int> idle;
    int refused = 0;
    for (int i = 0; i < connections; ++i) {
        const int descriptor = connectIdle(socketPath);
        if (descriptor >= 0)
            idle.push_back(descriptor);
        else
            ++refused;
    }
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    const size_t descriptorsDuring = descriptorsOf(first);

    const auto launchStart = Clock::now();
    const pid_t second = spawnLyre(folder);
    int status = 0;
    ::waitpid(second, &status, 0);
    const double launchSeconds = std::chrono::duration<double>(Clock::now() - launchStart).count();
    const double cpuSeconds = double(cpuTicks(first) - cpuBefore) / double(::sysconf(_SC_CLK_TCK));
    const bool answered = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    std::printf("connections: %d asked, %zu connected, %d refused by the kernel, in %.2f s\n", connections,
                idle.size(), refused, floodSeconds);
    std::printf("first instance: %zu descriptors during the flood, %.2f s of CPU from the flood to the answer\n",
                descriptorsDuring, cpuSeconds);
    std::printf("second launch: %s, exit status %d, after %.2f s\n",
                answered ? "answered by the first instance" : "NOT answered", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                launchSeconds);
    std::printf("socket after the flood: %s\n", fs::exists(socketPath) ? "still there" : "GONE");

    for (int descriptor : idle)
        ::close(descriptor);
    ::kill(first, SIGTERM);
    ::waitpid(first, &status, 0);
    fs::remove_all(folder);
    return answered ? 0 : 1;
}
