// Writing ten minutes of 44.1 kHz stereo with our m4a writer against the
// ffmpeg command-line tool encoding the very same samples (raw f32le) with
// the same encoder settings, timed in the same run. Prints each time and the
// ratio ours / ffmpeg (target: at most 1.05).
//
//   lyre-bench-writer [--minutes M] [--runs N]
//
// Each row gives the median and range of N runs (at least 5), ours and
// ffmpeg's taking turns so that a slow moment of the machine hurts both
// alike, with the machine's load before and after. Our time covers
// everything from creating the writer to closing it; ffmpeg's covers the
// whole process, its start included.
//
// Threads: the main thread only (and the ffmpeg processes).

#include "Report.h"
#include "audio/AudioFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 44100;
constexpr std::uint32_t kChunk = 441000; // ten seconds, as the exporter writes

// Something like music on a 16-bit grid: drifting partials and a little noise,
// so that both encoders do real work and the lossless ones see the same integers.
std::vector<std::vector<float>> makeSignal(std::size_t frames)
{
    std::vector<std::vector<float>> planes(2, std::vector<float>(frames));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        for (int ch = 0; ch < 2; ++ch) {
            double v = 0;
            for (int k = 1; k <= 5; ++k)
                v += 0.12 / k * std::sin(2 * M_PI * (110.0 * k * (1 + ch * 0.01)) * t + 0.3 * std::sin(0.2 * k * t));
            noise = noise * 1664525u + 1013904223u;
            v += 0.01 * (double(noise >> 8) / double(1 << 24) - 0.5);
            planes[std::size_t(ch)][i] = float(std::lrint(v * 32768) / 32768.0);
        }
    }
    return planes;
}

void writeRaw(const QString& path, const std::vector<std::vector<float>>& planes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    std::vector<float> interleaved(planes[0].size() * 2);
    for (std::size_t i = 0; i < planes[0].size(); ++i) {
        interleaved[2 * i] = planes[0][i];
        interleaved[2 * i + 1] = planes[1][i];
    }
    f.write(reinterpret_cast<const char*>(interleaved.data()), qint64(interleaved.size() * sizeof(float)));
}

struct Config {
    const char* name;
    std::uint32_t format;
    int sourceBits;
    std::vector<std::string> ffmpegCodec; // the same encoder with the same settings
};

double timeOurs(const Config& c, const std::vector<std::unique_ptr<lyre::AudioPCMBuffer>>& buffers, const QString& path)
{
    QFile::remove(path);
    lyre::AudioFileSettings settings;
    settings.formatID = c.format;
    settings.sampleRate = kRate;
    settings.numberOfChannels = 2;
    settings.sourceBitsPerSample = c.sourceBits;
    const auto start = Clock::now();
    lyre::AudioFile file(path, settings);
    for (const auto& b : buffers)
        file.writeFromBuffer(*b);
    file.close();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double timeFFmpeg(const Config& c, const QString& raw, const QString& path)
{
    QFile::remove(path);
    std::vector<std::string> args{"ffmpeg", "-v", "error", "-nostdin", "-f", "f32le", "-ar", "44100", "-ac", "2",
                                  "-i", raw.toStdString()};
    args.insert(args.end(), c.ffmpegCodec.begin(), c.ffmpegCodec.end());
    args.push_back(path.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0
        || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ffmpeg failed for %s\n", c.name);
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double minutes = 10;
    int runs = lyre::bench::MinimumRuns;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(lyre::bench::MinimumRuns, std::atoi(argv[i + 1]));
    }
    const auto frames = std::size_t(minutes * 60 * kRate);
    const auto planes = makeSignal(frames);
    std::vector<std::unique_ptr<lyre::AudioPCMBuffer>> buffers;
    for (std::size_t at = 0; at < frames; at += kChunk) {
        const auto n = std::uint32_t(std::min<std::size_t>(kChunk, frames - at));
        auto b = std::make_unique<lyre::AudioPCMBuffer>(lyre::AudioFormat::standard(kRate, 2), n);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(planes[std::size_t(ch)].begin() + long(at), n, b->floatChannelData()[ch]);
        b->setFrameLength(n);
        buffers.push_back(std::move(b));
    }
    QTemporaryDir dir;
    const QString raw = dir.filePath("signal.f32");
    writeRaw(raw, planes);

    const Config configs[] = {
        {"ALAC 16-bit", lyre::kAudioFormatAppleLossless, 16, {"-c:a", "alac", "-sample_fmt", "s16p"}},
        {"ALAC 24-bit", lyre::kAudioFormatAppleLossless, 24, {"-c:a", "alac", "-sample_fmt", "s32p", "-bits_per_raw_sample", "24"}},
        {"AAC 192 kb/s", lyre::kAudioFormatMPEG4AAC, 0, {"-c:a", "aac", "-b:a", "192k"}},
    };
    lyre::bench::printMachine("before");
    std::printf("%.1f minutes of 44.1 kHz stereo, median [min, max] of %d runs each\n", minutes, runs);
    std::printf("%-14s %28s %28s %8s %12s %12s\n", "", "ours (s)", "ffmpeg (s)", "ratio", "ours (B)", "ffmpeg (B)");
    for (const Config& c : configs) {
        const QString ours = dir.filePath("ours.m4a"), theirs = dir.filePath("ffmpeg.m4a");
        std::vector<double> oursTimes, theirTimes;
        for (int r = 0; r < runs; ++r) {
            oursTimes.push_back(timeOurs(c, buffers, ours));
            theirTimes.push_back(timeFFmpeg(c, raw, theirs));
        }
        const auto a = lyre::bench::spreadOf(oursTimes), b = lyre::bench::spreadOf(theirTimes);
        std::printf("%-14s %8.3f [%7.3f, %7.3f] %8.3f [%7.3f, %7.3f] %8.3f %12lld %12lld\n", c.name, a.median, a.min,
                    a.max, b.median, b.min, b.max, a.median / b.median, QFile(ours).size(), QFile(theirs).size());
    }
    lyre::bench::printMachine("after");
    return 0;
}
