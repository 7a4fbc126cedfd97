// lyre-bench-playback: the playback benchmarks. Without arguments it makes
// (or reuses) the ten-minute files and runs every measurement on each; the
// other forms are the child processes it starts on itself.
//
//   lyre-bench-playback [--media DIR] [--runs N] [--only decode]
//   lyre-bench-playback decode FILE
//
// Threads: everything on the main thread.

#include "DecodeBenchmark.h"

#include <QString>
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
    std::string only;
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
        else if (arg == "--only" && hasValue)
            options.only = argv[++i];
        else
            throw std::invalid_argument("usage: lyre-bench-playback [--media DIR] [--runs N] [--only decode]");
    }
    return options;
}

// The ten-minute files, made by the benchmark's own script.
std::vector<std::string> benchmarkFiles(const std::string& folder)
{
    const std::string command = std::string("sh '") + LYRE_BENCH_MEDIA_SCRIPT + "' '" + folder + "' 600";
    std::printf("media: %s\n", command.c_str());
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("making the benchmark files failed");
    std::vector<std::string> files;
    for (const char* extension : {"flac", "mp3", "m4a"})
        files.push_back(folder + "/long-600." + extension);
    return files;
}

int runAll(const Options& options)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto files = benchmarkFiles(options.media);
    std::printf("runs: %d of each command, medians shown\n", options.runs);
    for (const auto& file : files) {
        if (options.only.empty() || options.only == "decode")
            lyre::bench::runDecodeBenchmark(self, file, options.runs);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "decode")
            return lyre::bench::decodeChildMain(QString::fromLocal8Bit(argv[2]));
        return runAll(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
