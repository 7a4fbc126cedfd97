// Exporting ten- and sixty-minute 44.1 kHz stereo FLAC to Apple Lossless,
// and the ten-minute one to AAC, against the ffmpeg tool on the same file at
// the same settings: `ffmpeg -i F -c:a alac` and `-c:a aac -b:a 192k` (the
// writer's rate), each also with `-threads 1`. Wall and CPU time and peak
// memory: medians and ranges, ratios of the medians.
//
//   build/bench/lyre-bench-export [--runs N] [--minutes M,...] [--media DIR]
//
// The AAC rows run on the first length only (an hour of AAC encoding, ten
// times, says nothing the ten minutes don't). The exporter's engine uses the
// null output unless LYRE_AUDIO_OUTPUT says otherwise.
//
// Every measured export runs in a child process of its own, so that its CPU
// time and peak resident size are its own. The child mode
// `lyre-bench-export --export FILE alac|aac HOME` does one export with HOME
// as the home folder, never the user's. After each run, outside its timing,
// the benchmark checks that the file written holds the source's frame count,
// then removes it.
//
// Threads: the main thread runs everything; a child's export runs on its
// exporter's queue ("lyre-export") and encode thread ("lyre-export-encode")
// and delivers to the child's main thread.

#include "AudioExporter.h"
#include "Report.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"
#include "core/OperationQueue.h"
#include "ffmpeg/FFmpeg.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lyre::bench;
namespace fs = std::filesystem;

class FinishWaiter : public lyre::AudioExporterDelegate {
public:
    bool finished = false;
    bool failed = false;
    void audioExporterDidProgress(float) override {}
    void audioExporterDidFinish(lyre::AudioExporter&, std::optional<lyre::ExportError> error) override
    {
        finished = true;
        failed = error.has_value();
    }
};

// The child: one export, then quit.
int exportOnce(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyre::setCurrentThreadName("lyre-bench");
    lyre::UserDatabase::setHomeDirectoryForTesting(QString::fromLocal8Bit(argv[4]));
    const std::uint32_t format =
        std::string(argv[3]) == "alac" ? lyre::kAudioFormatAppleLossless : lyre::kAudioFormatMPEG4AAC;
    auto waiter = std::make_shared<FinishWaiter>();
    std::freopen("/dev/null", "w", stdout); // the diagnostic lines are not the measure
    {
        auto exporter = lyre::AudioExporter::create(lyre::Url::fileURLWithPath(QString::fromLocal8Bit(argv[2])), 0, format);
        exporter->setDelegate(waiter);
        exporter->exportAudio();
    }
    while (!waiter->finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return waiter->failed ? 1 : 0;
}

// The frames the first audio stream of a file says it holds, or -1.
std::int64_t streamFrames(const std::string& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0)
        return -1;
    const lyre::ff::FormatInput input(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0)
        return -1;
    const int index = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0 || opened->streams[index]->duration == AV_NOPTS_VALUE)
        return -1;
    const AVStream* stream = opened->streams[index];
    return av_rescale_q(stream->duration, stream->time_base, AVRational{1, stream->codecpar->sample_rate});
}

// The one .m4a file somewhere under `folder`, or nothing.
std::string m4aUnder(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".m4a")
            return entry.path().string();
    return {};
}

// A check for Command: the file holds `frames` frames (give or take
// `tolerance`, for AAC's last block), and is removed, so that the next run
// starts from nothing.
std::function<bool()> holdsFrames(std::function<std::string()> output, std::int64_t frames, std::int64_t tolerance)
{
    return [output = std::move(output), frames, tolerance] {
        const std::string path = output();
        const std::int64_t written = path.empty() ? -1 : streamFrames(path);
        std::error_code error;
        fs::remove(path, error);
        if (std::llabs(written - frames) > tolerance) {
            std::fprintf(report(), "    wrong output %s: %lld frames, not %lld\n", path.c_str(), (long long)written,
                         (long long)frames);
            return false;
        }
        return true;
    };
}

struct Options {
    int runs = MinimumRuns;
    std::vector<int> minutes{10, 60};
    std::string media = LYRE_BENCH_MEDIA_DIR;
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--runs")
            options.runs = std::max(MinimumRuns, std::atoi(argv[i + 1]));
        else if (arg == "--media")
            options.media = argv[i + 1];
        else if (arg == "--minutes")
            options.minutes = minutesList(argv[i + 1]);
        else
            throw std::invalid_argument("usage: lyre-bench-export [--runs N] [--minutes M,...] [--media DIR]");
    }
    return options;
}

// Ours and ffmpeg with its own threads and with one, on one codec.
void compareCodec(const std::string& self, const std::string& source, const std::string& work, const char* codec,
                  std::int64_t frames, const Target& target, int runs)
{
    const bool aac = std::string(codec) == "aac";
    const std::int64_t tolerance = aac ? 2048 : 0;
    const std::string home = work + "/home";
    fs::create_directories(home);
    const std::string theirs = work + "/ffmpeg.m4a";
    std::vector<std::string> settings{"-c:a", codec};
    if (aac)
        settings.insert(settings.end(), {"-b:a", "192k"});

    const Command ours{"ours", {self, "--export", source, codec, home}, {}, holdsFrames([home] { return m4aUnder(home); }, frames, tolerance), {}};
    const auto ffmpeg = [&](std::vector<std::string> threads, std::string name, std::optional<Target> goal) {
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
        argv.insert(argv.end(), threads.begin(), threads.end()); // the decoder's
        argv.insert(argv.end(), {"-i", source});
        argv.insert(argv.end(), threads.begin(), threads.end()); // the encoder's
        argv.insert(argv.end(), settings.begin(), settings.end());
        argv.push_back(theirs);
        return Command{std::move(name), argv, {}, holdsFrames([theirs] { return theirs; }, frames, tolerance), goal};
    };
    compareAlternating(std::string("export ") + source + " to " + codec, ours,
                       {ffmpeg({}, "ffmpeg", target), ffmpeg({"-threads", "1"}, "ffmpeg -threads 1", std::nullopt)},
                       runs);
}

int compareAll(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    // The exporter's engine needs no device; probing for one is not the measure.
    setenv("LYRE_AUDIO_OUTPUT", "null", 0);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    QTemporaryDir work;
    printMachine("before");
    std::fprintf(report(), "runs: %d of each side, alternating; medians [min, max] shown\n", options.runs);
    for (std::size_t length = 0; length < options.minutes.size(); ++length) {
        const std::string seconds = std::to_string(options.minutes[length] * 60);
        const std::string script = std::string("sh '") + LYRE_BENCH_MEDIA_SCRIPT + "' '" + options.media + "' " + seconds;
        std::fprintf(report(), "media: %s\n", script.c_str());
        std::fflush(report());
        if (std::system(script.c_str()) != 0)
            throw std::runtime_error("making the benchmark files failed");
        const std::string source = options.media + "/long-" + seconds + ".flac";
        const std::int64_t frames = streamFrames(source);
        std::fprintf(report(), "source %s: %lld frames\n", source.c_str(), (long long)frames);
        compareCodec(self, source, work.path().toStdString(), "alac", frames, Target{0.8, 1.0}, options.runs);
        if (length == 0)
            compareCodec(self, source, work.path().toStdString(), "aac", frames, Target{0.95, {}}, options.runs);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--export")
        return exportOnce(argc, argv);
    try {
        return compareAll(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
