// Exporting a ten-minute 44.1 kHz stereo FLAC to Apple Lossless and to AAC,
// against `ffmpeg -i F -c:a alac` and `-c:a aac` on the same file: wall time
// (median of the runs) and peak memory of each, as ratios.
//
//   build/bench/lyre-bench-export [runs]
//
// The exporter's engine uses the null output unless LYRE_AUDIO_OUTPUT says otherwise.
//
// Every measured export runs in a child process of its own, so that its peak
// resident size (wait4's ru_maxrss) is its own. The child mode
// `lyre-bench-export --export FILE alac|aac HOME` does one export with HOME as the
// home folder, never the user's.
//
// Threads: the main thread runs everything; a child's export runs on its
// exporter's queue ("lyre-export") and delivers to the child's main thread.

#include "AudioExporter.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"
#include "core/OperationQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Measure {
    double seconds;
    long peakKiB;
};

// Runs a program to its end; its wall time and its peak resident size.
Measure runChild(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "could not start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

Measure median(std::vector<Measure> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    long peak = 0;
    for (const auto& run : runs)
        peak = std::max(peak, run.peakKiB);
    return {runs[runs.size() / 2].seconds, peak};
}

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

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--export")
        return exportOnce(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The exporter's engine needs no device; probing for one is not the measure.
    setenv("LYRE_AUDIO_OUTPUT", "null", 0);

    QTemporaryDir work;
    const std::string dir = work.path().toStdString();
    const std::string source = dir + "/ten-minutes.flac";
    runChild({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "anoisesrc=r=44100:a=0.3:d=600", "-af",
              "lowpass=8000", "-ac", "2", "-sample_fmt", "s16", "-c:a", "flac", source});

    std::printf("10-minute 44.1 kHz stereo FLAC, median of %d runs\n", runs);
    std::printf("%-6s %10s %10s %8s %12s %12s\n", "codec", "ours s", "ffmpeg s", "ratio", "ours KiB", "ffmpeg KiB");
    // The writer encodes AAC at 96 kbit/s a channel where ffmpeg's default is
    // 128 kbit/s for stereo: the last row gives ffmpeg the writer's rate too.
    struct Row {
        std::string label, codec;
        std::vector<std::string> ffmpegOptions;
    };
    const std::vector<Row> rows = {{"alac", "alac", {}}, {"aac", "aac", {}}, {"aac192", "aac", {"-b:a", "192k"}}};
    for (const Row& row : rows) {
        std::vector<Measure> ours, theirs;
        for (int run = 0; run < runs; ++run) {
            const std::string home = dir + "/home-" + row.label + std::to_string(run);
            QDir().mkpath(QString::fromStdString(home));
            ours.push_back(runChild({argv[0], "--export", source, row.codec, home}));
            std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-c:a", row.codec};
            ffmpeg.insert(ffmpeg.end(), row.ffmpegOptions.begin(), row.ffmpegOptions.end());
            ffmpeg.push_back(dir + "/ffmpeg-" + row.label + ".m4a");
            theirs.push_back(runChild(ffmpeg));
        }
        const Measure a = median(ours), b = median(theirs);
        std::printf("%-6s %10.3f %10.3f %8.3f %12ld %12ld\n", row.label.c_str(), a.seconds, b.seconds,
                    a.seconds / b.seconds, a.peakKiB, b.peakKiB);
    }
    return 0;
}
