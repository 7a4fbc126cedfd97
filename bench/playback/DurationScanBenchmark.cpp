/*
 * Measures how long the player takes to open a file whose duration must be measured rather than
 * estimated, against ffmpeg copying the same packets, and then how it copes with two hostile
 * files. runDurationScanBenchmark runs the media script, opens the file once in this process to
 * print FFmpeg's estimate beside the player's measure, then starts this same program as children:
 * the `open` form runs openChildMain, and the `hostile` form runs hostileChildMain, which writes
 * one line to a file that the parent reads back.
 */
#include "DurationScanBenchmark.h"

#include "ChildProcess.h"

#include "AudioPlayer.h"
#include "Report.h"
#include "core/Error.h"
#include "core/Url.h"
#include "ffmpeg/FFmpeg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <stdexcept>
#include <vector>

namespace lyre::bench {

namespace {

// What FFmpeg alone says of the file's duration, in seconds.
double estimatedDuration(const std::string& file)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) != 0)
        throw std::runtime_error("cannot open " + file);
    const ff::FormatInput input(opened);
    avformat_find_stream_info(opened, nullptr);
    // FFmpeg gives the duration in AV_TIME_BASE units (microseconds), so 10 800 000 000 becomes 10
    // 800.0 s; an unknown duration (AV_NOPTS_VALUE) is reported as 0.
    return opened->duration != AV_NOPTS_VALUE ? double(opened->duration) / AV_TIME_BASE : 0;
}

} // namespace

int openChildMain(const QString& path)
{
    try {
        const auto player = AudioPlayer::create(Url::fileURLWithPath(path));
        // Polls every millisecond until the duration measurement ends; status 1 when it ended
        // without a positive duration, 2 when opening threw.
        while (player->measuringDuration())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return player->duration() > 0 ? 0 : 1;
    } catch (const Error&) {
        return 2;
    }
}

int hostileChildMain(const QString& path, const std::string& out)
{
    // Taken before opening, so both timings below count from the same instant and `measuring`
    // includes `held`.
    const auto start = std::chrono::steady_clock::now();
    std::string outcome;
    std::shared_ptr<AudioPlayer> player;
    try {
        // What a document's reading does on the main thread.
        player = AudioPlayer::create(Url::fileURLWithPath(path));
        player->prepareToPlay();
        outcome = "opened";
    } catch (const Error& error) {
        // A refused file leaves `player` null: the wait below is skipped and the duration is
        // written as 0.0.
        outcome = "refused: " + error.description().toStdString();
    }
    const double held = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The measuring then runs to its end or its bounds.
    while (player && player->measuringDuration())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double measuring = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::FILE* file = std::fopen(out.c_str(), "w");
    if (!file)
        return 1;
    std::fprintf(file, "%s; main thread held %.1f ms; duration %.1f s after %.1f s\n", outcome.c_str(), held,
                 player ? player->duration() : 0.0, measuring);
    std::fclose(file);
    return 0;
}

void runDurationScanBenchmark(const std::string& self, const std::string& folder, int runs)
{
    const std::string command = std::string("sh '") + LYRE_BENCH_SCAN_MEDIA_SCRIPT + "' '" + folder + "'";
    std::fprintf(report(), "media: %s\n", command.c_str());
    std::fflush(report());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("making the duration scan's file failed");
    const std::string file = folder + "/vbr-no-header-10800.mp3";

    // Once, untimed: what the scan finds, and the file into the page cache.
    const auto player = AudioPlayer::create(Url::fileURLWithPath(QString::fromStdString(file)));
    while (player->measuringDuration())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double measured = player->duration();
    std::fprintf(report(), "duration scan %s: FFmpeg estimates %.1f s, the player measures %.1f s\n", file.c_str(),
                 estimatedDuration(file), measured);

    // Ours has no target and no check, so its run fails only through its exit status; ffmpeg's row
    // holds ours to at most ffmpeg's wall time.
    const Command ours{"ours", {self, "open", file}, {}, {}, {}};
    const Command ffmpeg{
        "ffmpeg", {"ffmpeg", "-v", "error", "-i", file, "-c", "copy", "-f", "null", "-"}, {}, {}, Target{1.0, {}}};
    compareAlternating("duration scan " + file, ours, {ffmpeg}, runs);

    // Hostile inputs: a link to /dev/zero named as an MP3, and a four-gigabyte
    // sparse MP3 (a short one followed by zeros). Opening either must give
    // the main thread back within 200 ms, in under 200 MB.
    const std::string zero = folder + "/zero.mp3";
    const std::string sparse = folder + "/sparse-4g.mp3";
    // ln -s fails when the link already exists, so a link left by an earlier run is removed first;
    // cp overwrites the sparse file by itself.
    std::remove(zero.c_str());
    // truncate extends the copied MP3 to 4 GiB without writing data, so everything after the copy
    // reads as zeros.
    const std::string make = "ln -s /dev/zero '" + zero + "' && cp '" + file + "' '" + sparse + "' && truncate -s 4G '" +
                             sparse + "'";
    if (std::system(make.c_str()) != 0)
        throw std::runtime_error("making the hostile files failed");
    for (const std::string& hostile : {zero, sparse}) {
        const std::string out = folder + "/hostile.txt";
        // Each hostile file gets its own child, so the peak resident size that wait4 reports
        // belongs to that open alone; only the child's written line is shown, not its exit status.
        const ChildCost cost = runChild({self, "hostile", hostile, out});
        std::string line = "(no report)";
        if (std::FILE* report = std::fopen(out.c_str(), "r")) {
            char text[512] = {};
            if (std::fgets(text, sizeof text, report))
                line = text;
            std::fclose(report);
        }
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        // peakKiB divided by 1024: 204 800 KiB prints as 200.0 MB.
        std::fprintf(report(), "hostile %s: %s; peak resident %.1f MB (target: main thread under 200 ms, under 200 MB)\n",
                     hostile.c_str(), line.c_str(), double(cost.peakKiB) / 1024.0);
    }
    // Only the sparse copy is removed; the /dev/zero link stays until the next run removes it
    // before relinking.
    std::remove(sparse.c_str());
}

} // namespace lyre::bench
