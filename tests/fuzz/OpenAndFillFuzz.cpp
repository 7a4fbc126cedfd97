// libFuzzer's entry into what a document does with a media file: any bytes
// at all must open or be refused, play, seek, play again and export without
// a sanitizer finding, a leak or a hang.
//
// An input is a media file followed by one byte of choices: bit 0 turns the
// player's loop on, bit 1 exports Apple Lossless rather than AAC, bit 2
// cancels the export as soon as it has started. The file is written to a
// file of its own (FFmpeg opens files by path), then:
//   1. a player opens it, prepares, plays and renders a second through the
//      offline output, as a device would, giving its fills time to keep up;
//   2. it seeks past the end, plays again (which rewinds) and renders half
//      a second more; the display properties are read;
//   3. an exporter opens the stream the player chose and exports it; it is
//      cancelled at once when bit 2 asks, else when it still runs after a
//      second. Inputs small enough to fuzz export well within that second,
//      so the second only bounds those that decode to hours of audio.
//
// Threads: the fuzzer's thread is the main thread and the offline device;
// the players and exporters bring their own.

#include "AudioExporter.h"
#include "AudioPlayer.h"
#include "EventLoop.h"
#include "audio/AudioFile.h"
#include "core/Error.h"
#include "core/FileManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace lyre;

constexpr std::uint8_t kLoop = 1;
constexpr std::uint8_t kAppleLossless = 2;
constexpr std::uint8_t kCancelAtOnce = 4;
constexpr int kExportMs = 1000;

// What every input shares: the application object for the main queue, a
// home folder for the exports, and the file the inputs are written to.
struct Process {
    Process()
    {
        setenv("LYRE_AUDIO_OUTPUT", "offline", 1);
        av_log_set_level(AV_LOG_QUIET);
        // The engine's tag and seek lines would drown the fuzzer's report.
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        UserDatabase::setHomeDirectoryForTesting(home.path());
    }

    int argc = 1;
    char name[16] = "open_and_fill";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir home;
    QString input = home.filePath(QStringLiteral("input"));
};

Process& process()
{
    static Process shared;
    return shared;
}

// Renders up to `frames` frames while the player plays, waiting for running
// fills first, as a device that never underruns would hear it.
void render(AudioPlayer& player, double seconds)
{
    const auto engine = player.engine();
    const std::uint32_t channels = *player.outputChannelCount();
    const std::uint64_t frames = std::uint64_t(seconds * *player.outputSampleRate());
    const std::uint32_t chunk = std::max<std::uint32_t>(256, std::uint32_t(*player.outputSampleRate() / 50));
    std::vector<std::vector<float>> planes(channels, std::vector<float>(chunk));
    std::vector<float*> pointers;
    for (auto& plane : planes)
        pointers.push_back(plane.data());
    // A fill that never ends shows as the fuzzer's timeout, in the teardown.
    QDeadlineTimer deadline(2000);
    for (std::uint64_t rendered = 0; rendered < frames && player.playing() && !deadline.hasExpired();) {
        if (player.fillBufferQueue().operationCount() > 0) {
            QThread::usleep(50);
            continue;
        }
        engine->renderOffline(pointers.data(), chunk);
        rendered += chunk;
    }
}

void play(AudioPlayer& player, std::uint8_t choices)
{
    player.setLoop(choices & kLoop);
    player.prepareToPlay();
    player.play();
    render(player, 1.0);
    player.seekToTime(player.duration() + 1);
    player.play();
    render(player, 0.5);
    (void)player.title();
    (void)player.description();
    (void)player.dataSize();
    (void)player.dataRate();
    (void)player.currentTime();
    player.pause();
}

struct FinishDelegate : AudioExporterDelegate {
    bool finished = false;
    void audioExporterDidProgress(float) override {}
    void audioExporterDidFinish(AudioExporter&, std::optional<ExportError>) override { finished = true; }
};

void exportStream(const Url& url, std::int64_t stream, std::uint8_t choices)
{
    std::shared_ptr<AudioExporter> exporter;
    try {
        exporter = AudioExporter::create(url, stream, choices & kAppleLossless ? kAudioFormatAppleLossless
                                                                               : kAudioFormatMPEG4AAC);
    } catch (const Error&) {
        return;
    }
    const auto delegate = std::make_shared<FinishDelegate>();
    exporter->setDelegate(delegate);
    exporter->exportAudio();
    if (choices & kCancelAtOnce)
        exporter->cancel();
    if (!test::spinUntil([&] { return delegate->finished; }, kExportMs))
        exporter->cancel();
    // Without libFuzzer's timeout (the seeds program's own run) a hang ends here.
    if (!test::spinUntil([&] { return delegate->finished; }, 60'000)) {
        std::fprintf(stderr, "the export did not finish\n");
        std::abort();
    }
    QFile::remove(exporter->outputPath());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Process& shared = process();
    const std::uint8_t choices = data[size - 1];
    {
        QFile file(shared.input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size - 1)) != qint64(size - 1))
            std::abort();
    }
    const Url url = Url::fileURLWithPath(shared.input);

    std::int64_t stream = 0;
    try {
        const auto player = AudioPlayer::create(url);
        stream = *player->audioStreamIndex();
        play(*player, choices);
    } catch (const Error&) {
        // Refused: the exporter is still asked, as for the first stream.
    }
    exportStream(url, stream, choices);
    return 0;
}
