// lyre-bench-playback: the playback benchmarks. Without arguments it makes
// (or reuses) the ten- and sixty-minute files, decodes each through the fill
// path, and runs the other measurements on the ten-minute ones; the other
// forms are the child processes it starts on itself.
//
//   lyre-bench-playback [--media DIR] [--runs N] [--cpu-runs N] [--seconds S]
//                       [--minutes M,...] [--only decode|open|seek|cpu|scan] [--verbose]
//
// --verbose keeps the lines the player prints between the measurements.
// Runs of each side are at least 5 (MinimumRuns).
//   lyre-bench-playback decode FILE FRAMES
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
    int runs = lyre::bench::MinimumRuns;
    int cpuRuns = lyre::bench::MinimumRuns;
    bool verbose = false;
    int seconds = 30;
    std::vector<int> minutes{10, 60};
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
            options.runs = std::max(lyre::bench::MinimumRuns, std::atoi(argv[++i]));
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--cpu-runs" && hasValue)
            options.cpuRuns = std::max(lyre::bench::MinimumRuns, std::atoi(argv[++i]));
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && hasValue)
            options.only = argv[++i];
        else if (arg == "--minutes" && hasValue)
            options.minutes = lyre::bench::minutesList(argv[++i]);
        else
            throw std::invalid_argument("usage: lyre-bench-playback [--media DIR] [--runs N] [--cpu-runs N] [--seconds S] "
                                        "[--minutes M,...] [--verbose] [--only decode|open|seek|cpu|scan]");
    }
    return options;
}

// The files of one length, made by the benchmark's own script.
std::vector<std::string> benchmarkFiles(const std::string& folder, int minutes)
{
    const std::string seconds = std::to_string(minutes * 60);
    const std::string command = std::string("sh '") + LYRE_BENCH_MEDIA_SCRIPT + "' '" + folder + "' " + seconds;
    std::fprintf(lyre::bench::report(), "media: %s\n", command.c_str());
    std::fflush(lyre::bench::report());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("making the benchmark files failed");
    std::vector<std::string> files;
    for (const char* extension : {"flac", "mp3", "m4a"})
        files.push_back(folder + "/long-" + seconds + "." + extension);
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
    lyre::bench::printMachine("before");
    if (options.only == "scan") {
        lyre::bench::runDurationScanBenchmark(self, options.media, options.runs);
        return 0;
    }
    std::fprintf(lyre::bench::report(), "runs: %d of each decode and open, %d of each cpu measurement; medians [min, max] shown\n",
                 options.runs, options.cpuRuns);
    for (std::size_t length = 0; length < options.minutes.size(); ++length) {
        const bool first = length == 0; // opening, seeking and playing once, on the first length
        for (const auto& file : benchmarkFiles(options.media, options.minutes[length])) {
            if (options.wants("decode"))
                lyre::bench::runDecodeBenchmark(self, file, options.runs);
            if (first && options.wants("open"))
                lyre::bench::runOpenBenchmark(file, options.runs);
            if (first && options.wants("seek"))
                lyre::bench::runSeekBenchmark(file);
            if (first && options.wants("cpu"))
                lyre::bench::runPlaybackCpuBenchmark(self, file, options.cpuRuns, options.seconds);
        }
    }
    if (options.wants("scan"))
        lyre::bench::runDurationScanBenchmark(self, options.media, options.runs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 4 && std::string(argv[1]) == "decode")
            return lyre::bench::decodeChildMain(QString::fromLocal8Bit(argv[2]), std::strtoull(argv[3], nullptr, 10));
        if (argc == 3 && std::string(argv[1]) == "open")
            return lyre::bench::openChildMain(QString::fromLocal8Bit(argv[2]));
        if (argc == 4 && std::string(argv[1]) == "hostile")
            return lyre::bench::hostileChildMain(QString::fromLocal8Bit(argv[2]), argv[3]);
        if (argc == 4 && std::string(argv[1]) == "play")
            return lyre::bench::playChildMain(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return runAll(argc, argv, parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
