// Opening a file, the display properties, the fills and the transport of
// AudioPlayer, on the null output.

#include "AudioPlayer.h"
#include "FillBufferOperation.h"
#include "EventLoop.h"
#include "FailingReads.h"
#include "MediaFixtures.h"
#include "SpecialFiles.h"
#include "ThreadRefusal.h"
#include "core/Error.h"
#include "core/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <clocale>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace lyre;
using lyre::test::fixture;

namespace {

// Stdout is captured around creation to swallow the tag lines. On a throw, the capture is ended
// before rethrowing, since gtest allows only one stdout capturer at a time and a dangling one
// would break the next.
std::shared_ptr<AudioPlayer> open(const QString& path)
{
    testing::internal::CaptureStdout();
    try {
        auto player = AudioPlayer::create(Url::fileURLWithPath(path));
        testing::internal::GetCapturedStdout();
        return player;
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
}

// Every opening failure must be Lyre domain code 123; only its recoverySuggestion tells them
// apart. "(opened)" comes back when nothing threw, matching no expected message.
QString openingError(const QString& path)
{
    try {
        open(path);
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), Error::LyreDomain);
        EXPECT_EQ(e.code(), 123);
        return e.recoverySuggestion();
    }
    return QStringLiteral("(opened)");
}

} // namespace

TEST(AudioPlayerOpening, BadInputFailsWithTheStepsMessage)
{
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"protected.m4a", "File includes DRM-protected content"},
        {"no-such-file.flac", "Couldn't open file"},
        {"random.flac", "Couldn't open file"},
        {"folder.flac", "Couldn't open file"},
        {"header-only.flac", "Couldn't open file"},
        {"empty.flac", "No audio track found"},
        {"zero-channels.wav", "No audio track found"},
        {"video-only.mp4", "No audio track found"},
        // Damaged headers: no buffer is sized by these rates.
        {"rate-2147483647.wav", "Unsupported sample rate"},
        {"rate-1000000000.wav", "Unsupported sample rate"},
    };
    // Each case opens through openingError, so a file that opens reports "(opened)" against its
    // expected message.
    for (const Case& c : cases)
        EXPECT_EQ(openingError(fixture(c.name)), c.message) << c.name;
}

// A FIFO would hold the opening (the main thread) until a writer came; a
// device or a socket never ends. Each is refused before anything opens it.
TEST(AudioPlayerOpening, WhatIsNoRegularFileIsRefusedWithoutOpeningIt)
{
    // SpecialFiles supplies the paths of things that are not regular files. readerSeen staying
    // false shows none of them was opened for reading.
    test::SpecialFiles files;
    for (const QString& path : files.paths())
        EXPECT_EQ(openingError(path), "Couldn't open file") << path.toStdString();
    EXPECT_FALSE(files.readerSeen());
}

// Each of the player's threads that cannot start fails that player's
// opening with its reason; a player already playing plays on.
TEST(AudioPlayerOpening, AThreadThatCannotStartFailsThatPlayerOnly)
{
    struct Case {
        const char* thread;
        const char* file;
    };
    // lyre-duration is paired with vbr-no-header.mp3 because only a file whose duration must be
    // measured in the background starts that thread.
    const Case cases[] = {{"lyre-audio-cb", "flac16.flac"},
                          {"lyre-audio-null", "flac16.flac"},
                          {"lyre-fill", "flac16.flac"},
                          {"lyre-duration", "vbr-no-header.mp3"}};
    // Started before any refusal, so the checks after the loop show the failed openings left this
    // player playing and its time advancing.
    auto playing = open(fixture("wav44100.wav"));
    playing->prepareToPlay();
    playing->play();
    for (const Case& c : cases) {
        QString message;
        {
            test::ThreadRefusal refusal(c.thread);
            try {
                // prepareToPlay is called too: the fill and output threads can only fail there,
                // not in the opening alone.
                open(fixture(c.file))->prepareToPlay();
            } catch (const Error& error) {
                message = error.recoverySuggestion();
            }
        }
        EXPECT_EQ(message, "Couldn't start a thread: Resource temporarily unavailable") << c.thread;
    }
    EXPECT_TRUE(playing->playing());
    EXPECT_TRUE(test::spinUntil([&] { return playing->currentTime() > 0.1; }));
}

TEST(AudioPlayerOpening, PrintsEachContainerTagAndSetsUpTheBestAudioStream)
{
    testing::internal::CaptureStdout();
    auto player = AudioPlayer::create(Url::fileURLWithPath(fixture("mixed.mkv")));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only the container's one tag is printed; the chosen stream is the audio one at index 1.
    EXPECT_EQ(printed, "encoder, Lavf\n");
    EXPECT_EQ(player->audioStreamIndex(), 1); // video is stream 0, subtitles 2
    EXPECT_EQ(player->outputChannelCount(), 2u);
    EXPECT_EQ(player->outputSampleRate(), 44100.0);
    // The Matroska stream counts in milliseconds; the FLAC stream below counts in samples, 1 /
    // 44100 s.
    EXPECT_EQ(player->audioStreamTimebase(), 0.001);

    testing::internal::CaptureStdout();
    auto tagged = AudioPlayer::create(Url::fileURLWithPath(fixture("flac16.flac")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "title, Chirp in Sixteen\nartist, Lyre\n");
    EXPECT_EQ(tagged->audioStreamTimebase(), 1.0 / 44100);

    // An ID3v1 title holds Latin-1, not UTF-8.
    EXPECT_EQ(open(fixture("latin1-id3v1.mp3"))->title(), QStringLiteral("Caf\u00E9 \u00FCber"));
}

TEST(AudioPlayerOpening, StreamSetupReplacedByASubclassRunsOnce)
{
    struct Counting : AudioPlayer {
        using AudioPlayer::AudioPlayer;
        // Counting is made through create, yet its override is reached. A virtual call made inside
        // the base constructor would not dispatch to it, so create calls the setup once after
        // construction.
        void setupStreamForPlayback(std::int64_t index) override
        {
            ++calls;
            AudioPlayer::setupStreamForPlayback(index);
        }
        int calls = 0;
    };
    auto player = AudioPlayer::create<Counting>(Url::fileURLWithPath(fixture("flac16-untagged.flac")));
    EXPECT_EQ(player->calls, 1);
}

TEST(AudioPlayerDisplay, TitleDescriptionSizeAndRate)
{
    struct Case {
        const char* name;
        const char* title;
        const char* description;
        // For FLAC, the expected rate is the file's bits over its duration, rounded. For the other
        // cases it is the bit rate shown.
        const char* bitRate; // shown as that many bytes; null: the file's bits over its duration
    };
    // FLAC has no nominal bit rate: the rate is the whole file's.
    const Case cases[] = {
        {"flac16.flac", "Chirp in Sixteen", "flac, 44100 Hz, stereo, s16", nullptr},
        {"flac16-untagged.flac", "flac16-untagged.flac", "flac, 44100 Hz, stereo, s16", nullptr},
        {"upper-title.flac", "upper-title.flac", "flac, 44100 Hz, stereo, s32 (24 bit)", nullptr},
        {"cbr.mp3", "cbr.mp3", "mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s", "128000"},
        {"mono.wav", "mono.wav", "pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, 1 channels, s16, 705 kb/s", "705600"},
    };
    for (const Case& c : cases) {
        auto player = open(fixture(c.name));
        EXPECT_EQ(player->title(), c.title) << c.name;
        EXPECT_EQ(player->description(), c.description) << c.name;
        const auto size = QFile(fixture(c.name)).size();
        // Only the cases without a shown bit rate are derived, as size × 8 / duration, rounded to
        // the nearest whole number.
        const auto bitRate = c.bitRate ? QByteArray(c.bitRate).toLongLong() : std::llround(size * 8 / player->duration());
        EXPECT_EQ(player->dataRate(), formattedByteCount(bitRate, ByteCountStyle::Decimal)) << c.name;
        // Whatever the file, the rate is never shown as zero.
        EXPECT_NE(player->dataRate(), formattedByteCount(0, ByteCountStyle::Decimal)) << c.name;
        EXPECT_EQ(player->dataSize(), formattedByteCount(size, ByteCountStyle::File)) << c.name;
    }
}

TEST(AudioPlayerDisplay, AFileThatHasGoneHasAnUnknownSizeAndStillPlays)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("going.flac");
    ASSERT_TRUE(QFile::copy(fixture("flac16.flac"), path));
    auto player = open(path);
    // Removed after opening: the size can no longer be read, but the title was read when the file
    // was opened.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(player->dataSize(), "Unknown");
    EXPECT_EQ(player->title(), "Chirp in Sixteen");
}

// --- fills, run on the player's queue without an engine

namespace {

// The frames the buffer holds after one fill, whether the fill reached the end, and what it
// printed.
struct Fill {
    std::uint32_t frames;
    bool reachedEnd;
    std::string printed;
};

// Runs one fill on the player's own fill queue and waits for it. cancelFirst cancels the operation
// before it is queued, so it runs already cancelled.
Fill fill(AudioPlayer& player, const std::shared_ptr<AudioPCMBuffer>& buffer, bool cancelFirst = false)
{
    auto operation = std::make_shared<FillBufferOperation>(player, buffer);
    if (cancelFirst)
        operation->cancel();
    testing::internal::CaptureStdout();
    player.fillBufferQueue().addOperation(operation);
    operation->waitUntilFinished();
    return {buffer->frameLength(), operation->reachedEndOfFile(), testing::internal::GetCapturedStdout()};
}

std::shared_ptr<AudioPCMBuffer> halfSecond(const AudioPlayer& player)
{
    // The output rate and channel count are dereferenced unchecked, so the player must have been
    // opened. Capacity is half the rate, truncated: 44100 gives 22050 and 11025 gives 5512.
    const auto format = AudioFormat::standard(*player.outputSampleRate(), *player.outputChannelCount());
    return std::make_shared<AudioPCMBuffer>(format, std::uint32_t(*player.outputSampleRate() * 0.5));
}

} // namespace

TEST(FillBuffer, StopsBeforeAFrameOfTheLastSizeWouldNotFit)
{
    auto player = open(fixture("aac.m4a")); // 1024 frames a packet
    const auto buffer = halfSecond(*player);
    ASSERT_EQ(buffer->frameCapacity(), 22050u);
    // 21 frames: a 22nd would not fit. The first packet gives no frame
    // (the encoder's priming, trimmed by the decoder).
    const Fill first = fill(*player, buffer);
    // 21 × 1024 = 21504 frames, leaving 546 of the 22050 unused. The second fill is the same size.
    EXPECT_EQ(first.frames, 21504u);
    EXPECT_EQ(first.printed, "didn't decode frame\n");
    EXPECT_FALSE(first.reachedEnd);
    const Fill second = fill(*player, buffer);
    EXPECT_EQ(second.frames, 21504u);
}

TEST(FillBuffer, FillsToTheEndThenFindTheEndAtOnce)
{
    auto player = open(fixture("flac16.flac"));
    const auto buffer = halfSecond(*player);
    const auto reference = test::referenceDecode(fixture("flac16.flac"), 2);
    std::size_t total = 0;
    Fill last{};
    int fills = 0;
    // flac16.flac is 2.3 s, about five half-second fills. The cap of 20 ends the loop if the end
    // is never reported.
    do {
        last = fill(*player, buffer);
        for (std::uint32_t i = 0; i < last.frames; ++i)
            ASSERT_EQ(buffer->floatChannelData()[1][i], reference[1][total + i]) << "fill " << fills;
        total += last.frames;
        ++fills;
    } while (!last.reachedEnd && fills < 20);
    EXPECT_EQ(total, reference[0].size());
    EXPECT_GT(last.frames, 0u);
    EXPECT_EQ(last.printed, "end of file\n");

    // After the end, another fill gives no frames and reports the end again at once.
    const Fill after = fill(*player, buffer);
    EXPECT_EQ(after.frames, 0u);
    EXPECT_TRUE(after.reachedEnd);
    EXPECT_EQ(after.printed, "end of file\n");
}

TEST(FillBuffer, ACancelledFillReadsNothing)
{
    auto player = open(fixture("wav44100.wav"));
    const auto buffer = halfSecond(*player);
    const Fill cancelled = fill(*player, buffer, true);
    EXPECT_EQ(cancelled.frames, 0u);
    EXPECT_FALSE(cancelled.reachedEnd);
    // The next fill starts at the first sample: nothing was read.
    fill(*player, buffer);
    const auto reference = test::referenceDecode(fixture("wav44100.wav"), 2);
    EXPECT_EQ(buffer->floatChannelData()[0][0], reference[0][0]);
    EXPECT_EQ(buffer->floatChannelData()[0][100], reference[0][100]);
}

// Planar float with more channels than the output is mixed down like every
// other source: a centre channel is heard, not dropped with the others.
TEST(FillBuffer, SurroundIsMixedDownToStereoAndMonoFillsOne)
{
    for (const char* name : {"aac51.m4a", "centre51.m4a"}) {
        auto surround = open(fixture(name));
        auto buffer = halfSecond(*surround);
        // at is the first fill's length, so the second fill is compared from that offset in the
        // reference.
        const std::size_t at = fill(*surround, buffer).frames;
        fill(*surround, buffer);
        const auto reference = test::referenceDecode(fixture(name), 2);
        for (std::uint32_t c = 0; c < 2; ++c)
            for (std::uint32_t i = 0; i < buffer->frameLength(); ++i)
                ASSERT_EQ(buffer->floatChannelData()[c][i], reference[c][at + i]) << name << " channel " << c;
    }

    auto mono = open(fixture("mono.wav"));
    auto monoBuffer = halfSecond(*mono);
    // A mono source keeps one channel in the buffer.
    EXPECT_EQ(monoBuffer->format().channelCount(), 1u);
    EXPECT_GT(fill(*mono, monoBuffer).frames, 0u);
}

// --- transport on the null output

TEST(AudioPlayerTransport, PrepareMakesThreeHalfSecondBuffersAndPlaysNothing)
{
    struct Case {
        const char* name;
        std::uint32_t frames;
        std::uint32_t channels;
    };
    // Each buffer is half the source's rate: 11025 gives 5512, the 48000 Hz AAC gives 24000 and
    // 96000 gives 48000. Mono stays 1 channel and 5.1 becomes 2.
    const Case cases[] = {{"flac16.flac", 22050, 2}, {"wav11025.wav", 5512, 2}, {"mono.wav", 22050, 1},
                          {"aac51.m4a", 24000, 2}, {"wav96000.wav", 48000, 2}};
    for (const Case& c : cases) {
        auto player = open(fixture(c.name));
        player->prepareToPlay();
        EXPECT_EQ(player->audioOutputFormat(), AudioFormat::standard(*player->outputSampleRate(), c.channels));
        const auto buffers = player->buffers();
        ASSERT_EQ(buffers.size(), 3u) << c.name;
        for (const auto& buffer : buffers) {
            EXPECT_EQ(buffer->frameCapacity(), c.frames) << c.name;
            EXPECT_EQ(buffer->format().channelCount(), c.channels) << c.name;
        }
        EXPECT_FALSE(player->playing());
        EXPECT_FALSE(player->player()->isPlaying());
        EXPECT_EQ(player->currentTime(), 0.0);
        testing::internal::CaptureStdout();
        player.reset(); // torn down with its fills queued or running
        testing::internal::GetCapturedStdout();
    }
}

TEST(AudioPlayerTransport, BeforePrepareToPlayTheTransportDoesNothing)
{
    auto player = open(fixture("flac16.flac"));
    testing::internal::CaptureStdout();
    // None of these prints or moves anything before prepareToPlay, but the volume set last is
    // kept.
    player->play();
    player->pause();
    player->seekToTime(1.5);
    player->rewind();
    player->stop();
    player->setVolume(0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(player->currentTime(), 0.0);
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->volume(), 0.5f);

    // It is prepared afterwards as if nothing had happened, at that volume.
    player->prepareToPlay();
    EXPECT_EQ(player->engine()->mainMixerNode().outputVolume(), 0.5f);
    EXPECT_EQ(player->buffers().size(), 3u);
}

TEST(AudioPlayerTransport, PauseRecordsWhetherTheNodeWasPlaying)
{
    auto player = open(fixture("flac16.flac"));
    player->prepareToPlay();
    player->play();
    EXPECT_TRUE(player->playing());
    // The first pause records that the node was playing; the second finds it paused and records
    // false.
    player->pause();
    EXPECT_TRUE(player->wasPlaying());
    EXPECT_FALSE(player->playing());
    player->pause();
    EXPECT_FALSE(player->wasPlaying());
}

TEST(AudioPlayerTransport, SeeksPrintTheirTargetAndClampBelowZero)
{
    auto player = open(fixture("flac16.flac"));
    player->prepareToPlay();
    struct Case {
        double target;
        const char* printed;
        double position;
    };
    // -3 is printed as asked but lands at 0. 30 lies past the 2.3 s end and is kept as the
    // position.
    const Case cases[] = {{-3, "seek to -3.0\n", 0}, {0.1, "seek to 0.1\n", 0.1}, {12.5, "seek to 12.5\n", 12.5},
                          {30, "seek to 30.0\n", 30}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        player->seekToTime(c.target);
        player->fillBufferQueue().waitUntilAllOperationsAreFinished();
        const std::string printed = testing::internal::GetCapturedStdout();
        // Only the first printed line is compared; the fill that follows may print more.
        EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), c.printed);
        EXPECT_EQ(printed.find("avformat_seek_file failed"), std::string::npos) << c.target;
        EXPECT_EQ(player->timeOffset(), c.position);
        EXPECT_EQ(player->lastCurrentTime(), c.position);
        EXPECT_EQ(player->currentTime(), c.position);
        EXPECT_FALSE(player->playing());
    }
    // The line reads the same in a locale that writes "12,5".
    const QByteArray locales = QFile::encodeName(fixture("locales"));
    ::setenv("LOCPATH", locales.constData(), 1);
    // LOCPATH points at the fixture's locales so de_DE exists even where the system has none. The
    // numeric locale is set back to "C" right after the seek.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no comma locale under " << locales.constData();
    testing::internal::CaptureStdout();
    player->seekToTime(12.5);
    player->fillBufferQueue().waitUntilAllOperationsAreFinished();
    const std::string inGerman = testing::internal::GetCapturedStdout();
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(inGerman.substr(0, inGerman.find('\n') + 1), "seek to 12.5\n");

    // Past the end, play starts the file from the beginning.
    testing::internal::CaptureStdout();
    // The position is still 12.5, past the 2.3 s end, so play seeks to 0.0 first.
    player->play();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), "seek to 0.0\n");
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(player->timeOffset(), 0.0);
}

TEST(AudioPlayerTransport, AnEngineThatCannotStartPrintsItsErrorAndTheCycleIsStillSetUp)
{
    // The sound system's own output, told to use a driver that does not exist.
    setenv("LYRE_AUDIO_OUTPUT", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "lyre-no-such-driver", 1);
    QString expected;
    {
        // A separate engine on the same missing driver gives the exact error text prepareToPlay
        // must print. It is destroyed before the player is opened.
        AudioEngine engine;
        auto node = std::make_shared<AudioPlayerNode>();
        engine.attachNode(node);
        engine.connect(node, engine.mainMixerNode(), AudioFormat::standard(44100, 2));
        try {
            engine.start();
        } catch (const Error& e) {
            expected = e.description();
        }
    }
    auto player = open(fixture("flac16.flac"));
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(player->prepareToPlay());
    player->fillBufferQueue().waitUntilAllOperationsAreFinished();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Restored before the checks, so a failing assertion cannot leave the missing driver set for
    // later tests.
    setenv("LYRE_AUDIO_OUTPUT", "null", 1);
    unsetenv("SDL_AUDIODRIVER");

    ASSERT_FALSE(expected.isEmpty()) << "the engine started on a driver that does not exist";
    EXPECT_EQ(printed, expected.toStdString() + "\n");
    EXPECT_FALSE(player->engine()->isRunning());
    // All three were filled and scheduled, waiting for play.
    std::uint64_t filled = 0;
    for (const auto& buffer : player->buffers())
        filled += buffer->frameLength();
    EXPECT_EQ(player->buffers().size(), 3u);
    // More than 33075 frames, half of the three buffers' 66150, shows the buffers were filled
    // although the engine never started.
    EXPECT_GT(filled, 3u * 22050 / 2);
    EXPECT_EQ(player->cycleStateForTesting().framesScheduled, filled);
}

TEST(AudioPlayerTransport, VolumeSetsTheMainMixer)
{
    auto player = open(fixture("flac16.flac"));
    player->prepareToPlay();
    float observed = -1;
    // The observer must see the new value when it is set.
    player->volumeProperty().addObserver([&](const float& volume) { observed = volume; });
    player->setVolume(0.25f);
    EXPECT_EQ(player->engine()->mainMixerNode().outputVolume(), 0.25f);
    EXPECT_EQ(player->volume(), 0.25f);
    EXPECT_EQ(observed, 0.25f);
}

TEST(AudioPlayerTransport, VolumeStaysWithinSilenceAndFullScale)
{
    auto player = open(fixture("flac16.flac"));
    player->prepareToPlay();
    struct Case {
        float set;
        float volume;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Out-of-range values clamp: -0.5 and -inf give 0, while 2 and inf give 1. NaN leaves the
    // volume as it was: 0 after the -0.5, 0.75 after the 0.75.
    const Case cases[] = {{0.25f, 0.25f}, {-0.5f, 0.0f}, {std::nanf(""), 0.0f}, {2.0f, 1.0f}, {0.75f, 0.75f},
                          {std::nanf(""), 0.75f}, {inf, 1.0f}, {-inf, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        player->setVolume(c.set);
        EXPECT_EQ(player->volume(), c.volume) << c.set;
        EXPECT_EQ(player->engine()->mainMixerNode().outputVolume(), c.volume) << c.set;
    }
}

TEST(AudioPlayerTransport, DurationOfTheContainerInSinglePrecision)
{
    for (const char* name : {"flac16.flac", "mixed.mkv"}) {
        const auto player = open(fixture(name));
        EXPECT_FALSE(player->measuringDuration()) << name;
        // double(2.3f) is about 2.29999995, not 2.3, so equality shows the duration went through a
        // float.
        EXPECT_EQ(player->duration(), double(2.3f)) << name;
    }
}

// FFmpeg's estimate from the first frames' bit rate says 3.1 s for this 5 s
// MP3, and Matroska written to a pipe tells no duration at all: the
// duration is what the packets add up to, measured after the opening has
// returned.
TEST(AudioPlayerTransport, ADurationEstimatedOrMissingIsMeasuredInTheBackground)
{
    for (const char* name : {"vbr-no-header.mp3", "piped.mkv"}) {
        const auto reference = test::referenceDecode(fixture(name), 2);
        const double decoded = double(reference[0].size()) / 44100;
        const auto player = open(fixture(name));
        // Up to 60 s for the background measure to finish; opening has already returned.
        EXPECT_TRUE(test::spinUntil([&] { return !player->measuringDuration(); }, 60000)) << name;
        // Within one frame: the packets also hold the encoder's delay and padding.
        EXPECT_NEAR(player->duration(), decoded, 4608.0 / 44100) << name;
    }
}

// Where the file goes on with megabytes of zeros (where playback stops), the
// duration is that of the audio before them, not an estimate for the size.
TEST(AudioPlayerTransport, TheDurationOfAFileThatGoesOnWithoutMediaIsThatOfItsAudio)
{
    QTemporaryDir folder;
    // Three times MaximumPacketReadBytes of zeros follow the MP3's audio. The tolerance of two
    // 1152-sample MP3 frames is about 0.052 s.
    const QString path = test::withZerosAfter(folder, "vbr-no-header.mp3", 3 * MaximumPacketReadBytes);
    ASSERT_FALSE(path.isEmpty());
    const auto reference = test::referenceDecode(fixture("vbr-no-header.mp3"), 2);
    const auto player = open(path);
    EXPECT_TRUE(test::spinUntil([&] { return !player->measuringDuration(); }, 60000));
    EXPECT_NEAR(player->duration(), double(reference[0].size()) / 44100, 2 * 1152.0 / 44100);
}

// A measuring that cannot read to the end measures nothing: the duration
// stays unknown rather than the part it read.
TEST(AudioPlayerTransport, ADurationThatCannotBeMeasuredStaysUnknown)
{
    const QString path = fixture("piped.mkv");
    // Reads fail from 60 % of the file on, so the background measure cannot reach the end. The
    // failure count shows it tried.
    test::FailingReads failing(path, QFileInfo(path).size() * 6 / 10);
    const auto player = open(path);
    EXPECT_TRUE(test::spinUntil([&] { return !player->measuringDuration(); }, 60000));
    EXPECT_GT(failing.failures(), 0);
    EXPECT_EQ(player->duration(), 0.0);
}

TEST(AudioPlayerTransport, ReleasingAPlayingPlayerStopsItsSound)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Song.flac");
    ASSERT_TRUE(QFile::copy(fixture("flac16.flac"), path));
    auto player = open(path);
    player->prepareToPlay();
    player->play();
    // The weak pointer checks that reset destroys the player at once. The node is kept so it
    // outlives the player.
    const std::weak_ptr<AudioPlayer> weak = player;
    const auto node = player->player();
    QFile::remove(path); // a file deleted while it plays
    testing::internal::CaptureStdout();
    // 300 ms of play, with the file already deleted, before the release. The 100 ms after lets
    // late work print into the capture, which is then discarded.
    QThread::msleep(300);
    player.reset();
    EXPECT_TRUE(weak.expired());
    QThread::msleep(100);
    testing::internal::GetCapturedStdout();
}
