/*
 * Measures the player in this process for opening and seeking, and in child processes for playback
 * CPU time. runOpenBenchmark and runSeekBenchmark call AudioPlayer directly and use waitForCycle
 * to wait until buffers are scheduled. runPlaybackCpuBenchmark starts this program's `play` form,
 * playChildMain, beside ffplay and, when it is found in PATH, mpv. It then passes their wait4
 * costs to printComparison.
 */
#include "PlayerBenchmarks.h"

#include "AudioPlayer.h"
#include "Report.h"
#include "core/Url.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lyre::bench {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Polls the player's cycle every 20 microseconds until `done` holds. Throws
// when it has not held within ten seconds.
void waitForCycle(AudioPlayer& player, const std::function<bool(const AudioPlayer::CycleState&)>& done)
{
    const auto start = Clock::now();
    // The elapsed time is checked only after `done` fails, so a state that has already been
    // reached returns without any sleep.
    while (!done(player.cycleStateForTesting())) {
        if (secondsSince(start) > 10)
            throw std::runtime_error("the player scheduled no buffer within 10 s");
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// Whether a program of that name is in PATH.
bool installed(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    // PATH is split on ':' and empty entries are skipped; a folder that cannot be inspected counts
    // as not holding the program, because the error_code overload reports the error instead of
    // throwing.
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::error_code error;
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / program, error))
            return true;
    }
    return false;
}

void printSpread(const char* what, const Spread& s)
{
    // Spreads are in seconds and are printed in milliseconds: a median of 0.0123 s shows as 12.300
    // ms.
    std::fprintf(report(), "    %-34s median %8.3f ms, min %8.3f ms, max %8.3f ms\n", what, s.median * 1e3, s.min * 1e3,
                s.max * 1e3);
}

std::shared_ptr<AudioPlayer> openPlayer(const std::string& file)
{
    return AudioPlayer::create(Url::fileURLWithPath(QString::fromStdString(file)));
}

} // namespace

void runOpenBenchmark(const std::string& file, int runs)
{
    std::vector<double> opened, prepared, scheduled;
    // Each run opens a fresh player. All three times count from the same start, so they are
    // cumulative, and the previous run's player goes out of scope before the next one opens.
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        auto player = openPlayer(file);
        opened.push_back(secondsSince(start));
        player->prepareToPlay();
        prepared.push_back(secondsSince(start));
        waitForCycle(*player, [](const AudioPlayer::CycleState& s) { return s.buffersScheduled >= 3; });
        scheduled.push_back(secondsSince(start));
    }
    std::fprintf(report(), "open %s: %d runs, times from the start of opening\n", file.c_str(), runs);
    printSpread("file opened (create)", spreadOf(opened));
    printSpread("prepareToPlay returned", spreadOf(prepared));
    printSpread("three buffers scheduled", spreadOf(scheduled));
    std::fflush(report());
}

void runSeekBenchmark(const std::string& file)
{
    auto player = openPlayer(file);
    player->prepareToPlay();
    waitForCycle(*player, [](const AudioPlayer::CycleState& s) { return s.buffersScheduled >= 3; });
    player->play();

    // Forward and backward jumps over the whole file, each made as the
    // scrubber makes it: pause, then seek, which resumes playback.
    const std::vector<double> targets{300.0, 60.0, 540.25, 30.0, 450.5, 150.0, 599.0, 0.0, 420.75, 240.0};
    std::vector<double> returned, scheduled;
    for (double target : targets) {
        // The 200 ms sleep lets playback run between seeks; the targets reach 599 s, which stays
        // inside a ten-minute file.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player->pause();
        // The generation is read before seeking, so the wait below ignores buffers still counted
        // for the old position and stops at the first buffer of the new cycle.
        const std::uint64_t before = player->cycleStateForTesting().generation;
        const auto start = Clock::now();
        player->seekToTime(target);
        returned.push_back(secondsSince(start));
        waitForCycle(*player, [before](const AudioPlayer::CycleState& s) {
            return s.generation != before && s.buffersScheduled >= 1;
        });
        scheduled.push_back(secondsSince(start));
    }
    std::fprintf(report(), "seek %s: %zu seeks while playing, times from the call of seekToTime\n", file.c_str(),
                targets.size());
    printSpread("seekToTime returned", spreadOf(returned));
    printSpread("first new buffer scheduled", spreadOf(scheduled));
    std::fflush(report());
}

void runPlaybackCpuBenchmark(const std::string& self, const std::string& file, int runs, int seconds)
{
    const std::string duration = std::to_string(seconds);
    // Only the CPU time counts: every side plays in real time.
    const Target cheaper{1.0, 1.0, true};
    // Ours renders on the null output and ffplay on SDL's dummy driver, so no side needs a sound
    // device; `cheaper` holds ours to at most each peer's CPU time and ignores wall time.
    const Command ours{"ours", {self, "play", file, duration}, {{"LYRE_AUDIO_OUTPUT", "null"}}, {}, {}};
    std::vector<Command> peers{
        {"ffplay", {"ffplay", "-nodisp", "-autoexit", "-t", duration, file}, {{"SDL_AUDIODRIVER", "dummy"}}, {}, cheaper}};
    if (installed("mpv"))
        peers.push_back({"mpv",
                         {"mpv", "--no-config", "--no-video", "--ao=null", "--really-quiet", "--end=" + duration, file},
                         {}, {}, cheaper});
    else
        std::fprintf(report(), "play %s: mpv is not installed (bench/install-peers installs it): its row is skipped\n",
                     file.c_str());

    std::vector<ChildCost> oursRuns;
    std::vector<std::vector<ChildCost>> peerRuns(peers.size());
    for (int i = 0; i < runs; ++i) {
        // Side by side: each mostly waits on its clock, and each child's CPU
        // time is its own.
        Child oursChild(ours.argv, ours.environment);
        // All children of one round run at once and are then waited on in turn; each wait reports
        // that child's own costs, so the order of the waits does not mix them.
        std::vector<Child> peerChildren;
        for (const Command& peer : peers)
            peerChildren.emplace_back(peer.argv, peer.environment);
        oursRuns.push_back(oursChild.wait());
        for (std::size_t p = 0; p < peers.size(); ++p)
            peerRuns[p].push_back(peerChildren[p].wait());
    }
    // These runs have no check: a failed run shows only through its exit status.
    const CostSummary oursCost = summarize(oursRuns);
    for (std::size_t p = 0; p < peers.size(); ++p)
        printComparison("play " + duration + " s of " + file, ours, oursCost, peers[p], summarize(peerRuns[p]));
    printMachine("after");
}

int playChildMain(int argc, char** argv, const QString& path, int seconds)
{
    // The Qt event loop runs the single-shot timer that ends playback; the player's own threads
    // keep rendering while exec() blocks.
    QCoreApplication app(argc, argv);
    auto player = AudioPlayer::create(Url::fileURLWithPath(path));
    player->prepareToPlay();
    player->play();
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    app.exec();
    // The position is read before pausing; for 30 seconds a run must reach at least 27.0 s, or the
    // status is 3.
    const double played = player->currentTime();
    player->pause();
    return played >= 0.9 * seconds ? 0 : 3;
}

} // namespace lyre::bench
