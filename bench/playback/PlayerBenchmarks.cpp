#include "PlayerBenchmarks.h"

#include "AudioPlayer.h"
#include "ChildProcess.h"
#include "Report.h"
#include "core/Url.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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
    while (!done(player.cycleStateForTesting())) {
        if (secondsSince(start) > 10)
            throw std::runtime_error("the player scheduled no buffer within 10 s");
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0)
        return {};
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front(), values.back()};
}

void printSpread(const char* what, const Spread& s)
{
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
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        player->pause();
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
    const std::vector<std::string> ours{self, "play", file, duration};
    const std::vector<std::string> ffplay{"ffplay", "-nodisp", "-autoexit", "-t", duration, file};
    std::vector<ChildCost> oursRuns, ffplayRuns;
    for (int i = 0; i < runs; ++i) {
        // Side by side: both mostly wait on their clocks, and each child's
        // CPU time is its own.
        Child oursChild(ours, {{"LYRE_AUDIO_OUTPUT", "null"}});
        Child ffplayChild(ffplay, {{"SDL_AUDIODRIVER", "dummy"}});
        oursRuns.push_back(oursChild.wait());
        ffplayRuns.push_back(ffplayChild.wait());
    }
    printComparison("play " + duration + " s of " + file, summarize(oursRuns),
                    "LYRE_AUDIO_OUTPUT=null " + commandLine(ours), "ffplay", summarize(ffplayRuns),
                    "SDL_AUDIODRIVER=dummy " + commandLine(ffplay), true);
}

int playChildMain(int argc, char** argv, const QString& path, int seconds)
{
    QCoreApplication app(argc, argv);
    auto player = AudioPlayer::create(Url::fileURLWithPath(path));
    player->prepareToPlay();
    player->play();
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    app.exec();
    const double played = player->currentTime();
    player->pause();
    return played >= 0.9 * seconds ? 0 : 3;
}

} // namespace lyre::bench
