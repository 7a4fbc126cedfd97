// lyre-bench-playback: the playback benchmarks. Without arguments it makes
// (or reuses) the ten-minute files and runs every measurement on each; the
// other forms are the child processes it starts on itself.
//
//   lyre-bench-playback [--media DIR] [--runs N] [--cpu-runs N] [--seconds S]
//                       [--only decode|open|seek|cpu|scan] [--verbose]
//
// --verbose keeps the lines the player prints between the measurements.
//   lyre-bench-playback decode FILE
//   lyre-bench-playback play FILE SECONDS
//   lyre-bench-playback open FILE
//
// Threads: the main thread drives everything; the players measured here run
// their own threads as in the application.

#include "DecodeBenchmark.h"
#include "DurationScanBenchmark.h"
#include "PlayerBenchmarks.h"
#include "Report.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string media = LYRE_BENCH_MEDIA_DIR;
    int runs = 5;
    int cpuRuns = 1;
    bool verbose = false;
    int seconds = 30;
    std::string only;
    bool wants(const char* part) const { return only.empty() || only == part; }
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--media" && hasValue)
            options.media = argv[++i];
        else if (arg == "--runs" && hasValue)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--cpu-runs" && hasValue)
            options.cpuRuns = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && hasValue)
            options.only = argv[++i];
        else
            throw std::invalid_argument("usage: lyre-bench-playback [--media DIR] [--runs N] [--cpu-runs N] [--seconds S] [--verbose] "
                                        "[--only decode|open|seek|cpu|scan]");
    }
    return options;
}

// The ten-minute files, made by the benchmark's own script.
std::vector<std::string> benchmarkFiles(const std::string& folder)
{
    const std::string command = std::string("sh '") + LYRE_BENCH_MEDIA_SCRIPT + "' '" + folder + "' 600";
    std::fprintf(lyre::bench::report(), "media: %s\n", command.c_str());
    std::fflush(lyre::bench::report());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("making the benchmark files failed");
    std::vector<std::string> files;
    for (const char* extension : {"flac", "mp3", "m4a"})
        files.push_back(folder + "/long-600." + extension);
    return files;
}

int runAll(int argc, char** argv, const Options& options)
{
    // The players of this process render on the null output, in real time.
    qputenv("LYRE_AUDIO_OUTPUT", "null");
    QCoreApplication app(argc, argv);
    if (!options.verbose)
        lyre::bench::keepReportApart();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    if (options.only == "scan") {
        lyre::bench::runDurationScanBenchmark(self, options.media, options.runs);
        return 0;
    }
    const auto files = benchmarkFiles(options.media);
    std::fprintf(lyre::bench::report(), "runs: %d of each decode and open, %d of each cpu measurement; medians shown\n", options.runs,
                options.cpuRuns);
    for (const auto& file : files) {
        if (options.wants("decode"))
            lyre::bench::runDecodeBenchmark(self, file, options.runs);
        if (options.wants("open"))
            lyre::bench::runOpenBenchmark(file, options.runs);
        if (options.wants("seek"))
            lyre::bench::runSeekBenchmark(file);
        if (options.wants("cpu"))
            lyre::bench::runPlaybackCpuBenchmark(self, file, options.cpuRuns, options.seconds);
    }
    if (options.wants("scan"))
        lyre::bench::runDurationScanBenchmark(self, options.media, options.runs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "decode")
            return lyre::bench::decodeChildMain(QString::fromLocal8Bit(argv[2]));
        if (argc == 3 && std::string(argv[1]) == "open")
            return lyre::bench::openChildMain(QString::fromLocal8Bit(argv[2]));
        if (argc == 4 && std::string(argv[1]) == "play")
            return lyre::bench::playChildMain(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return runAll(argc, argv, parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
