#include "DurationScanBenchmark.h"

#include "AudioPlayer.h"
#include "Report.h"
#include "core/Error.h"
#include "core/Url.h"
#include "ffmpeg/FFmpeg.h"

#include <cstdio>
#include <cstdlib>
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
    return opened->duration != AV_NOPTS_VALUE ? double(opened->duration) / AV_TIME_BASE : 0;
}

} // namespace

int openChildMain(const QString& path)
{
    try {
        return AudioPlayer::create(Url::fileURLWithPath(path))->duration() > 0 ? 0 : 1;
    } catch (const Error&) {
        return 2;
    }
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
    const double measured = AudioPlayer::create(Url::fileURLWithPath(QString::fromStdString(file)))->duration();
    std::fprintf(report(), "duration scan %s: FFmpeg estimates %.1f s, the player measures %.1f s\n", file.c_str(),
                 estimatedDuration(file), measured);

    const Command ours{"ours", {self, "open", file}, {}, {}, {}};
    const Command ffmpeg{
        "ffmpeg", {"ffmpeg", "-v", "error", "-i", file, "-c", "copy", "-f", "null", "-"}, {}, {}, Target{1.0, {}}};
    compareAlternating("duration scan " + file, ours, {ffmpeg}, runs);
}

} // namespace lyre::bench
