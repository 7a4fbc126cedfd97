// Playback through the offline output, compared sample by sample with the
// ffmpeg command-line tool's own decode of the same file.

#include "Correlation.h"
#include "AudioPlayer.h"
#include "FailingReads.h"
#include "MediaFixtures.h"
#include "EventLoop.h"
#include "OfflinePlayback.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdlib>

using namespace lyre;
using lyre::test::fixture;
using lyre::test::OfflinePlayback;
using lyre::test::firstDifference;

namespace {

using Planes = std::vector<std::vector<float>>;

class Playback : public testing::Test {
protected:
    void SetUp() override { setenv("LYRE_AUDIO_OUTPUT", "offline", 1); }

    std::shared_ptr<AudioPlayer> prepared(const QString& name)
    {
        testing::internal::CaptureStdout();
        auto player = AudioPlayer::create(Url::fileURLWithPath(fixture(name)));
        player->prepareToPlay();
        player->fillBufferQueue().waitUntilAllOperationsAreFinished();
        testing::internal::GetCapturedStdout();
        return player;
    }

    // What a player with loop on plays of the file until it has played
    // `frames`; the player stays playing.
    Planes playLooped(const char* name, std::size_t frames)
    {
        auto player = prepared(name);
        player->setLoop(true);
        OfflinePlayback playback(*player);
        player->play();
        playback.render(frames);
        EXPECT_TRUE(player->playing()) << name;
        return playback.heard();
    }
};

Planes slice(const Planes& planes, std::size_t from, std::size_t count = SIZE_MAX)
{
    Planes out;
    for (const auto& plane : planes) {
        const std::size_t begin = std::min(from, plane.size());
        const std::size_t end = std::min(plane.size(), begin + std::min(count, plane.size() - begin));
        out.emplace_back(plane.begin() + long(begin), plane.begin() + long(end));
    }
    return out;
}

Planes concat(const Planes& a, const Planes& b)
{
    Planes out = a;
    for (std::size_t c = 0; c < out.size(); ++c)
        out[c].insert(out[c].end(), b[c].begin(), b[c].end());
    return out;
}

// The largest difference between two sample by sample, over what both hold.
float largestDifference(const Planes& heard, const Planes& expected)
{
    float largest = 0;
    for (std::size_t c = 0; c < expected.size(); ++c)
        for (std::size_t i = 0; i < std::min(heard[c].size(), expected[c].size()); ++i)
            largest = std::max(largest, std::abs(heard[c][i] - expected[c][i]));
    return largest;
}

} // namespace

TEST_F(Playback, AWholeFilePlaysEverySampleOnceAndEndsPaused)
{
    const char* const names[] = {
        "flac16.flac", "flac24.flac", "wav8000.wav", "wav11025.wav", "wav96000.wav", "mono.wav", "cbr.mp3",
        "aac.m4a", "opus.opus", "vorbis.ogg", "wma.wma", "mixed.mkv", "Ordner mit Lücken/Straße Nr 5 – é.flac",
        // surround, mixed down as ffmpeg -ac 2 does, the centre channel too
        "aac51.m4a", "centre51.m4a",
        // streams that go from stereo to mono partway
        "join-channels.mp2", "join-channels.aac",
        // a duration estimated far too short, and none at all
        "vbr-no-header.mp3", "piped.mkv",
    };
    for (const char* name : names) {
        auto player = prepared(name);
        OfflinePlayback playback(*player);
        player->play();
        playback.renderToEnd();
        const auto reference = test::referenceDecode(fixture(name), int(*player->outputChannelCount()));
        EXPECT_EQ(firstDifference(playback.heard(), reference), -1) << name;
        EXPECT_FALSE(player->playing()) << name;
        EXPECT_FALSE(player->wasPlaying()) << name;
    }
}

// 44.1 kHz, then 22.05 kHz: the second half is resampled to the rate the
// stream opened with, so it plays at its own speed, not twice as fast.
TEST_F(Playback, AStreamWhoseRateChangesPartwayKeepsItsSpeed)
{
    auto player = prepared("join-rates.aac");
    OfflinePlayback playback(*player);
    player->play();
    playback.renderToEnd();
    const auto reference = test::referenceDecode(fixture("join-rates.aac"), 2);
    ASSERT_EQ(player->outputSampleRate(), 44100.0);
    // ffmpeg resamples the same way but starts its resampler afresh at the
    // change, so the two may differ there by its filter's delay.
    EXPECT_NEAR(double(playback.frameCount()), double(reference[0].size()), 64);
    const std::size_t late = 44100 * 2; // well into the second half
    ASSERT_GT(playback.frameCount(), late + 8192);
    EXPECT_LE(std::abs(test::bestLag(reference[0], playback.heard()[0], late, 8192, 64)), 32);
}

// Paused, the player reports where it stopped, also when nobody asked for
// the position while it played.
TEST_F(Playback, PauseAndResumeLoseNothing)
{
    auto player = prepared("flac16.flac");
    OfflinePlayback playback(*player);
    player->play();
    playback.render(30000);
    player->pause();
    EXPECT_TRUE(player->wasPlaying());
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->lastCurrentTime(), 30000 / 44100.0);
    EXPECT_TRUE(playback.renderSilence(5000));
    EXPECT_EQ(player->currentTime(), 30000 / 44100.0);
    player->pause(); // the node no longer plays
    EXPECT_FALSE(player->wasPlaying());
    player->play();
    playback.renderToEnd();
    EXPECT_EQ(firstDifference(playback.heard(), test::referenceDecode(fixture("flac16.flac"), 2)), -1);
}

// The scrubber: pause while playing, seek on release; playback resumes at
// the target's own sample and nothing of the old position follows.
TEST_F(Playback, ASeekStartsAtTheSampleAtItsTarget)
{
    struct Case {
        const char* name;
        double target;
        const char* printed;
    };
    const Case cases[] = {{"flac16.flac", 1.2, "seek to 1.2\n"}, {"flac24.flac", 0.7, "seek to 0.7\n"},
                          {"wav44100.wav", 2, "seek to 2.0\n"}, {"wav11025.wav", 0.35, "seek to 0.35\n"}};
    for (const Case& c : cases) {
        auto player = prepared(c.name);
        OfflinePlayback playback(*player);
        player->play();
        playback.render(20000);
        player->pause();
        testing::internal::CaptureStdout();
        player->seekToTime(c.target);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), c.printed);
        EXPECT_TRUE(player->playing()) << c.name;
        EXPECT_EQ(player->timeOffset(), c.target);
        playback.renderToEnd();
        const auto reference = test::referenceDecode(fixture(c.name), 2);
        const auto from = std::size_t(std::floor(c.target * *player->outputSampleRate() + 1e-6));
        EXPECT_EQ(firstDifference(slice(playback.heard(), 20000), slice(reference, from)), -1) << c.name;
        EXPECT_EQ(firstDifference(slice(playback.heard(), 0, 20000), slice(reference, 0, 20000)), -1) << c.name;
    }
}

// What a seek plays is what a decode from the start gives from the target's
// sample on, to the end: lossy decoders are started early enough to have
// settled by then (no silence, no fade-in), and frames are placed by where
// the stream really starts (ASF stamps its first frames with its preroll).
TEST_F(Playback, ASeekPlaysWhatADecodeFromTheStartGivesFromItsTargetOn)
{
    struct Case {
        const char* name;
        // What a restarted lossy decoder may differ by. AAC's noise
        // substitution draws from a generator that a seek restarts, so its
        // noisy bands differ a little; a sample early or late differs by
        // more than 0.02 here, a silent stretch by up to 0.5.
        float tolerance;
    };
    const Case cases[] = {{"cbr.mp3", 1e-4f}, {"aac.m4a", 5e-3f},    {"vorbis.ogg", 1e-4f},
                          {"wma.wma", 1e-4f}, {"opus.opus", 1e-4f}, {"flac16.flac", 0}};
    for (const Case& c : cases) {
        const auto reference = test::referenceDecode(fixture(c.name), 2);
        for (const double target : {0.35, 1.0, 1.77}) {
            auto player = prepared(c.name);
            OfflinePlayback playback(*player);
            player->seekToTime(target);
            player->play();
            playback.renderToEnd();
            const auto from = std::size_t(std::floor(target * *player->outputSampleRate() + 1e-6));
            const auto expected = slice(reference, from);
            EXPECT_EQ(playback.frameCount(), expected[0].size()) << c.name << " at " << target;
            EXPECT_LE(largestDifference(playback.heard(), expected), c.tolerance) << c.name << " at " << target;
        }
    }
}

// A seek plays from its target what a decode from the start gives there,
// also where the demultiplexer cannot find a time exactly by itself: an MP3
// of variable bit rate, with a Xing header and without one, and a raw E-AC-3
// stream, whose time stamps the parser makes up from frame lengths rounded
// to its 90 kHz clock (at 44.1 kHz they fall behind the samples, frame by
// frame).
TEST_F(Playback, ASeekPlaysWhatADecodeFromTheStartGivesWhereTheDemultiplexerOnlyEstimates)
{
    // Forward and back, as the scrubber goes: later seeks find what earlier
    // ones read.
    const double targets[] = {8.15, 2.35, 13.2, 0.9, 11.75, 5.05, 14.85, 3.7, 9.4, 6.6};
    for (const char* name : {"vbr-22k-no-xing.mp3", "vbr-22k-xing.mp3", "tone-44k.eac3"}) {
        const auto reference = test::referenceDecode(fixture(name), 2);
        auto player = prepared(name);
        OfflinePlayback playback(*player);
        player->play();
        playback.render(4096);
        for (const double target : targets) {
            player->pause();
            player->seekToTime(target);
            const std::size_t before = playback.frameCount();
            constexpr std::size_t heard = 8192;
            playback.render(heard);
            const auto from = std::size_t(std::floor(target * *player->outputSampleRate() + 1e-6));
            const auto after = slice(playback.heard(), before);
            ASSERT_EQ(after[0].size(), heard) << name << " at " << target;
            EXPECT_LE(largestDifference(after, slice(reference, from, heard)), 1e-3f) << name << " at " << target;
        }
    }
}

// A FLAC file without a seek table, once an earlier seek has moved its
// demultiplexer, is refused targets in its last frames, and the input stays
// where the last fill stopped reading, here at the end: the seek starts
// again from the beginning and still plays from its target's sample.
TEST_F(Playback, ASeekThatTheDemultiplexerRefusesStillPlaysFromItsTarget)
{
    const auto reference = test::referenceDecode(fixture("flac16.flac"), 2);
    for (const double target : {2.211, 2.236, 2.298}) {
        auto player = prepared("flac16.flac");
        testing::internal::CaptureStdout();
        player->seekToTime(1.185);
        player->fillBufferQueue().waitUntilAllOperationsAreFinished();
        player->seekToTime(target);
        player->fillBufferQueue().waitUntilAllOperationsAreFinished();
        const std::string printed = testing::internal::GetCapturedStdout();
        const auto refusal = printed.find("avformat_seek_file failed");
        if (refusal == std::string::npos)
            GTEST_SKIP() << "this FFmpeg finds " << target << " s in the file: there is no refused seek to follow";
        EXPECT_EQ(printed.find("avformat_seek_file failed", refusal + 1), std::string::npos) << "printed twice";
        EXPECT_EQ(player->currentTime(), target);

        OfflinePlayback playback(*player);
        player->play();
        playback.renderToEnd();
        const auto from = std::size_t(std::floor(target * 44100 + 1e-6));
        EXPECT_EQ(firstDifference(playback.heard(), slice(reference, from)), -1) << target;
    }
}

TEST_F(Playback, RewindPlaysFromTheFirstSampleAndResumesOnlyWhenPlaying)
{
    auto player = prepared("wav44100.wav");
    OfflinePlayback playback(*player);
    player->play();
    playback.render(40000);
    player->rewind();
    EXPECT_TRUE(player->playing());
    playback.renderToEnd();
    const auto reference = test::referenceDecode(fixture("wav44100.wav"), 2);
    EXPECT_EQ(firstDifference(playback.heard(), concat(slice(reference, 0, 40000), reference)), -1);

    player->pause();
    player->rewind();
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->currentTime(), 0.0);
}

TEST_F(Playback, ALoopOfTwoAndAHalfPassesPlaysTheFileTwiceAndAHalf)
{
    // Opus: the restart's seek brings back the pre-skip, which must be dropped again.
    for (const char* name : {"flac16.flac", "wav11025.wav", "opus.opus"}) {
        const auto reference = test::referenceDecode(fixture(name), 2);
        const std::size_t length = reference[0].size();
        const auto expected = concat(concat(reference, reference), slice(reference, 0, length / 2));
        EXPECT_EQ(firstDifference(playLooped(name, length * 5 / 2), expected), -1) << name;
    }
}

// Each pass of a loop is the first one again, sample for sample: the restart
// decodes as the opening did, from the stream's first packet with a decoder
// in its opening state. Decoders whose flush keeps state (AC-3's overlap) or
// a restart that misses the priming packet (AAC in MP4) spoil the start of
// every later pass.
TEST_F(Playback, EveryPassOfALoopPlaysAsTheFirst)
{
    const char* const names[] = {"aac51.m4a", "eac3-51.mp4", "eac3-51.mka", "cbr.mp3",
                                 "vorbis.ogg", "opus.opus",   "wma.wma"};
    for (const char* name : names) {
        const auto reference = test::referenceDecode(fixture(name), 2);
        const std::size_t length = reference[0].size();
        const auto looped = playLooped(name, length * 3);
        ASSERT_EQ(looped[0].size(), length * 3) << name;
        const auto first = slice(looped, 0, length);
        EXPECT_LE(largestDifference(first, reference), 1e-4f) << name;
        for (std::size_t pass = 1; pass < 3; ++pass) {
            const auto heard = slice(looped, pass * length, length);
            EXPECT_LE(largestDifference(heard, reference), 1e-4f) << name << " pass " << pass + 1;
            EXPECT_EQ(firstDifference(heard, first), -1) << name << " pass " << pass + 1;
        }
    }
}

// A loop over a file that gives no audio at all ends as at the end of the
// file, instead of restarting it forever.
TEST_F(Playback, ALoopOverAFileWithoutAudioEndsAsAtTheEnd)
{
    auto player = prepared("no-samples.wav");
    player->setLoop(true);
    OfflinePlayback playback(*player);
    player->play();
    EXPECT_EQ(playback.renderToEnd(), 0u);
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(player->wasPlaying());
    EXPECT_EQ(player->cycleStateForTesting().generation, 0u) << "the file was restarted";
}

// Pausing and playing again goes on from the pause, also where the duration
// is unknown (0) or was estimated shorter than the file; play starts again
// from the beginning only once the file has ended.
TEST_F(Playback, WithoutATrueDurationPauseAndPlayGoOnWhereTheyWere)
{
    struct Case {
        const char* name;
        std::uint64_t pauseAt; // frames, past the estimated end for the MP3
    };
    for (const Case c : {Case{"piped.mkv", 66150}, Case{"vbr-no-header.mp3", 154350}}) {
        auto player = prepared(c.name);
        OfflinePlayback playback(*player);
        player->play();
        playback.render(c.pauseAt);
        EXPECT_EQ(player->currentTime(), double(c.pauseAt) / 44100) << c.name;
        player->pause();
        player->play();
        EXPECT_EQ(player->currentTime(), double(c.pauseAt) / 44100) << c.name;
        playback.renderToEnd();
        player->play();
        playback.renderToEnd();
        const auto reference = test::referenceDecode(fixture(c.name), 2);
        EXPECT_EQ(firstDifference(playback.heard(), concat(reference, reference)), -1) << c.name;
    }
}

// A file that cannot be read on stops where reading failed, as at its end
// (paused, not to resume there), with the reason printed; looping does not
// play it again up to the failure.
TEST_F(Playback, AReadErrorStopsPlaybackAsAtTheEndAlsoWithLoopOn)
{
    const QString path = fixture("wav44100.wav");
    const auto reference = test::referenceDecode(path, 2);
    for (const bool loop : {false, true}) {
        testing::internal::CaptureStdout();
        auto player = AudioPlayer::create(Url::fileURLWithPath(path));
        test::FailingReads failing(path, QFileInfo(path).size() * 4 / 10);
        player->prepareToPlay();
        player->setLoop(loop);
        OfflinePlayback playback(*player);
        player->play();
        // Bounded: a loop that replayed the file would never end.
        playback.render(3 * reference[0].size());
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_FALSE(player->playing()) << loop;
        EXPECT_FALSE(player->wasPlaying()) << loop;
        EXPECT_EQ(player->cycleStateForTesting().generation, 0u) << "played again after the failure, loop " << loop;
        EXPECT_TRUE(printed.find("read error: Input/output error\n") != std::string::npos) << printed;
        EXPECT_EQ(printed.find("end of file"), std::string::npos) << loop;
        const std::size_t heard = playback.heard()[0].size();
        EXPECT_GT(heard, 0u) << loop;
        EXPECT_LT(heard, reference[0].size()) << loop;
        EXPECT_EQ(firstDifference(playback.heard(), slice(reference, 0, heard)), -1) << loop;
    }
}

// Megabytes of zeros after an MP3's audio give its demultiplexer no packet,
// and it would keep all it read: playback stops after the audio instead,
// saying why, with every sample of it heard.
TEST_F(Playback, AFileThatGoesOnWithoutMediaStopsAfterItsAudio)
{
    QTemporaryDir folder;
    const QString path = test::withZerosAfter(folder, "cbr.mp3", 3 * MaximumPacketReadBytes);
    ASSERT_FALSE(path.isEmpty());
    const auto reference = test::referenceDecode(fixture("cbr.mp3"), 2);

    testing::internal::CaptureStdout();
    auto player = AudioPlayer::create(Url::fileURLWithPath(path));
    player->prepareToPlay();
    OfflinePlayback playback(*player);
    player->play();
    playback.renderToEnd();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(printed.find("read error: No media data in the rest of the file\n") != std::string::npos) << printed;
    // The encoder's padding at the end is not trimmed where the file does not end.
    EXPECT_EQ(firstDifference(slice(playback.heard(), 0, reference[0].size()), reference), -1);
    EXPECT_LT(playback.heard()[0].size(), reference[0].size() + 2 * 1152);
}

// Matroska written to a pipe has no duration in its container: once it is
// measured, a seek to the middle plays from the middle and the position
// reads as the target.
TEST_F(Playback, AFileWithoutADurationInItsContainerSeeksToTheMiddleOnceMeasured)
{
    auto player = prepared("piped.mkv");
    ASSERT_TRUE(test::spinUntil([&] { return !player->measuringDuration(); }, 60000));
    const auto reference = test::referenceDecode(fixture("piped.mkv"), 2);
    EXPECT_NEAR(player->duration(), double(reference[0].size()) / 44100, 4608.0 / 44100);

    const double middle = player->duration() / 2;
    testing::internal::CaptureStdout();
    player->seekToTime(middle);
    EXPECT_EQ(player->currentTime(), middle);
    OfflinePlayback playback(*player);
    player->play();
    playback.renderToEnd();
    testing::internal::GetCapturedStdout();
    const auto from = std::size_t(std::floor(middle * 44100 + 1e-6));
    EXPECT_EQ(firstDifference(playback.heard(), slice(reference, from)), -1);
}

TEST_F(Playback, ASeekWithLoopOnKeepsItsTarget)
{
    auto player = prepared("flac16.flac");
    player->setLoop(true);
    OfflinePlayback playback(*player);
    player->play();
    playback.render(10000);
    player->pause();
    player->seekToTime(2.0);
    const auto reference = test::referenceDecode(fixture("flac16.flac"), 2);
    const std::size_t tail = reference[0].size() - 88200;
    playback.render(tail + 30000);
    const auto expected = concat(concat(slice(reference, 0, 10000), slice(reference, 88200)), slice(reference, 0, 30000));
    EXPECT_EQ(firstDifference(playback.heard(), expected), -1);
}

TEST_F(Playback, PlayAfterTheEndStartsAgainFromTheBeginning)
{
    for (const char* name : {"flac16.flac", "truncated.flac"}) {
        auto player = prepared(name);
        OfflinePlayback playback(*player);
        player->play();
        const std::uint64_t first = playback.renderToEnd();
        EXPECT_FALSE(player->playing());
        EXPECT_FALSE(player->wasPlaying());
        player->play();
        EXPECT_TRUE(player->playing()) << name;
        playback.renderToEnd();
        const auto reference = test::referenceDecode(fixture(name), 2);
        EXPECT_EQ(first, reference[0].size()) << name;
        EXPECT_EQ(firstDifference(playback.heard(), concat(reference, reference)), -1) << name;
    }
}

TEST_F(Playback, AConfigurationChangeResumesFromTheLastPositionOnlyWhenPlaying)
{
    const auto reference = test::referenceDecode(fixture("flac16.flac"), 2);
    for (const bool playing : {true, false}) {
        auto player = prepared("flac16.flac");
        player->setVolume(0.25f);
        OfflinePlayback playback(*player);
        player->play();
        playback.render(44100);
        const double position = player->currentTime();
        EXPECT_EQ(position, 1.0);
        if (!playing)
            player->pause();
        const auto old = player->engine();
        old->simulateDeviceRemovalForTesting();
        ASSERT_TRUE(test::spinUntil([&] { return player->engine() != old; }));
        ASSERT_TRUE(test::spinUntil([&] { return player->playing() == playing; }));
        EXPECT_EQ(player->lastCurrentTime(), position);
        // The new engine plays at the volume the player was set to.
        EXPECT_EQ(player->engine()->mainMixerNode().outputVolume(), 0.25f);
        player->setVolume(1.0f);
        if (!playing)
            player->play();
        playback.renderToEnd();
        const auto expected = concat(slice(reference, 0, 44100), slice(reference, 44100));
        Planes quieter = slice(expected, 0, 44100);
        for (auto& plane : quieter)
            for (float& sample : plane)
                sample *= 0.25f;
        EXPECT_EQ(firstDifference(playback.heard(), concat(quieter, slice(reference, 44100))), -1) << playing;
    }
}

// A buffer that ends just as a pause takes effect comes back with playing
// already false; play schedules it again, so the cycle keeps all three.
TEST_F(Playback, ABufferThatEndsDuringAPauseRejoinsTheCycleOnPlay)
{
    auto player = prepared("flac16.flac");
    OfflinePlayback playback(*player);
    const auto engine = player->engine();
    const auto first = player->buffers()[0]->frameLength();

    // A silent buffer on a second node ends one frame before the player's
    // first; its completion holds the callback thread while the pause comes.
    auto blocker = std::make_shared<AudioPlayerNode>();
    engine->attachNode(blocker);
    engine->connect(blocker, engine->mainMixerNode(), *player->audioOutputFormat());
    auto silence = std::make_shared<AudioPCMBuffer>(*player->audioOutputFormat(), first - 1);
    for (std::uint32_t c = 0; c < 2; ++c)
        std::fill_n(silence->floatChannelData()[c], first - 1, 0.0f);
    silence->setFrameLength(first - 1);
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    blocker->scheduleBuffer(silence, [&] {
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    blocker->play();
    player->play();
    playback.render(first - 1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    playback.render(1); // the player's first buffer ends; its completion waits
    player->pause();
    {
        std::scoped_lock lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(test::spinUntil([&] { return player->cycleStateForTesting().parked == 1; }));

    player->play();
    player->fillBufferQueue().waitUntilAllOperationsAreFinished();
    std::uint64_t inCycle = 0;
    for (const auto& buffer : player->buffers())
        inCycle += buffer->frameLength();
    const auto played = player->player()->playerTimeForNodeTime(AudioTime{});
    ASSERT_TRUE(played);
    EXPECT_EQ(player->cycleStateForTesting().framesScheduled - std::uint64_t(played->sampleTime), inCycle);
    playback.renderToEnd();
    EXPECT_EQ(firstDifference(playback.heard(), test::referenceDecode(fixture("flac16.flac"), 2)), -1);
}

TEST_F(Playback, AFileDeletedWhileItPlaysEndsAsAtTheEndOfTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("going.flac");
    ASSERT_TRUE(QFile::copy(fixture("flac16.flac"), path));
    testing::internal::CaptureStdout();
    auto player = AudioPlayer::create(Url::fileURLWithPath(path));
    player->prepareToPlay();
    testing::internal::GetCapturedStdout();
    OfflinePlayback playback(*player);
    player->play();
    playback.render(30000);
    ASSERT_TRUE(QFile::remove(path));
    playback.renderToEnd();
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(player->wasPlaying());
    EXPECT_EQ(firstDifference(playback.heard(), test::referenceDecode(fixture("flac16.flac"), 2)), -1);
}
