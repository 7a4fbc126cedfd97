// What a player node plays, checked sample by sample through offline rendering.

#include "EngineTestSupport.h"

#include "core/Error.h"

#include <numeric>

using namespace lyre;
using namespace lyre::test;

// The mixer's output volume and the frames per renderOffline pull, so buffer boundaries fall at
// different places inside pulls.
struct MixCase {
    float volume;
    std::uint32_t chunk; // frames per pull
};

class ScheduledBuffers : public ::testing::TestWithParam<MixCase> {};

TEST_P(ScheduledBuffers, ComeOutAsTheirConcatenationTimesTheVolumeAndCompleteInOrder)
{
    const MixCase c = GetParam();
    CompletionLog log;
    OfflineRig rig;
    rig.engine->mainMixerNode().setOutputVolume(c.volume);
    // Distinct bases keep the buffers apart: channel 0 of a holds 1..100, b holds 1001..1037, and
    // d holds 2001..2250.
    const auto a = rig.schedule(100, 1, log, 0);
    const auto b = rig.schedule(37, 1001, log, 1);
    const auto d = rig.schedule(250, 2001, log, 2);
    rig.node->play();

    // 100 + 37 + 250 = 387 frames are queued, followed by 50 frames that must be silent.
    rig.render(387 + 50, c.chunk);

    expectFrames(rig.out, 0, *a, 0, 100, c.volume);
    expectFrames(rig.out, 100, *b, 0, 37, c.volume);
    expectFrames(rig.out, 137, *d, 0, 250, c.volume);
    expectSilence(rig.out, 387, 50);
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.ids(), (std::vector<int>{0, 1, 2}));
    for (const auto& thread : log.threads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "a completion ran on the render thread";
    // Completions run on the engine's thread named lyre-audio-cb, never on the thread that calls
    // renderOffline.
    EXPECT_EQ(log.names(), (std::vector<std::string>(3, "lyre-audio-cb")));
}

// A volume above 1 must not be clipped by the mixer: the samples reach 2000.
INSTANTIATE_TEST_SUITE_P(Mixer, ScheduledBuffers,
                         ::testing::Values(MixCase{1.0f, 64}, MixCase{0.3f, 7}, MixCase{2.0f, 1000}, MixCase{0.0f, 64}),
                         [](const ::testing::TestParamInfo<MixCase>& info) {
                             // Builds names such as Volume100PulledBy64 from the volume times 100,
                             // cut to an int.
                             return "Volume" + std::to_string(int(info.param.volume * 100)) + "PulledBy" +
                                    std::to_string(info.param.chunk);
                         });

TEST(PlayerNode, AnEmptyBufferCompletesInItsTurnWithoutAGap)
{
    CompletionLog log;
    OfflineRig rig;
    const auto a = rig.schedule(10, 1, log, 0);
    // An empty buffer: it carries no frames, only a completion.
    rig.schedule(0, 0, log, 1);
    const auto b = rig.schedule(10, 101, log, 2);
    rig.schedule(0, 0, log, 3);
    rig.node->play();

    // The two-completion wait shows that the empty buffer after a completes within the same
    // 10-frame pull.
    rig.render(10, 10); // exactly the first buffer: the empty one after it is reached too
    ASSERT_TRUE(log.waitFor(2));
    // b's 10 frames must start right at frame 10, followed by 20 frames of silence.
    rig.render(30, 7);

    expectFrames(rig.out, 0, *a, 0, 10);
    expectFrames(rig.out, 10, *b, 0, 10);
    expectSilence(rig.out, 20, 20);
    ASSERT_TRUE(log.waitFor(4));
    EXPECT_EQ(log.ids(), (std::vector<int>{0, 1, 2, 3}));
}

// Far more buffers than the render thread has slots for: the rest wait and
// follow in order, without a gap, once earlier ones have completed.
TEST(PlayerNode, AQueueLongerThanTheRenderSlotsPlaysWholeAndInOrder)
{
    CompletionLog log;
    OfflineRig rig(AudioFormat::standard(1000, 1));
    constexpr int Buffers = 3000;
    for (int i = 0; i < Buffers; ++i)
        rig.schedule(1, float(i + 1), log, i);
    rig.node->play();
    for (int played = 0; played < Buffers; played += 500) {
        rig.render(500, 500);
        // Waiting for each round's completions before the next pull lets queued buffers enter the
        // freed slots.
        ASSERT_TRUE(log.waitFor(std::size_t(played + 500)));
    }
    // Ten more frames show that nothing plays past the last buffer.
    rig.render(10);

    for (int i = 0; i < Buffers; ++i)
        ASSERT_EQ(rig.out.channels[0][std::size_t(i)], float(i + 1)) << "frame " << i;
    expectSilence(rig.out, Buffers, 10);
    std::vector<int> order(Buffers);
    std::iota(order.begin(), order.end(), 0);
    EXPECT_EQ(log.ids(), order);
}

TEST(PlayerNode, PauseKeepsTheQueueAndTheTime)
{
    CompletionLog log;
    OfflineRig rig;
    const auto a = rig.schedule(100, 1, log, 0);
    rig.node->play();
    rig.render(30);
    EXPECT_EQ(rig.playerSampleTime(), 30);

    rig.node->pause();
    EXPECT_FALSE(rig.node->isPlaying());
    EXPECT_EQ(rig.playerSampleTime(), -1) << "no player time while paused";
    // These 20 frames are rendered while paused: they are silent and not counted.
    rig.render(20);
    rig.node->play();
    EXPECT_EQ(rig.playerSampleTime(), 30) << "the count goes on where it stood";
    rig.render(80);

    expectFrames(rig.out, 0, *a, 0, 30);
    expectSilence(rig.out, 30, 20);
    expectFrames(rig.out, 50, *a, 30, 70);
    expectSilence(rig.out, 120, 10);
    // The count is 30 + 70 = 100; the last 10 of the 80 rendered frames fall past the queue.
    EXPECT_EQ(rig.playerSampleTime(), 100) << "silence after the queue ran out is not counted";
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.ids(), (std::vector<int>{0}));
}

TEST(PlayerNode, StopReturnsEveryPendingBufferOnceInOrderAndTheNextStartCountsFromZero)
{
    CompletionLog log;
    OfflineRig rig;
    rig.schedule(100, 1, log, 0);
    rig.schedule(100, 101, log, 1);
    rig.schedule(100, 201, log, 2);
    rig.node->play();
    rig.render(50);

    rig.node->stop();
    EXPECT_FALSE(rig.node->isPlaying());
    // Scheduled right after the stop, before the discarded ones have come back.
    const auto next = rig.schedule(40, 5001, log, 3);
    rig.render(10);
    rig.node->play();
    // The player time restarts from 0 with the play that follows a stop.
    EXPECT_EQ(rig.playerSampleTime(), 0);
    rig.render(25);
    EXPECT_EQ(rig.playerSampleTime(), 25);
    // Frames 60..109 come out as next's 40 frames, then 10 frames of silence.
    rig.render(25);

    expectSilence(rig.out, 50, 10);
    expectFrames(rig.out, 60, *next, 0, 40);
    expectSilence(rig.out, 100, 10);
    ASSERT_TRUE(log.waitFor(4));
    // The queue is empty, so the ids must stay at four entries.
    rig.node->stop(); // nothing left to return
    rig.engine.reset();
    EXPECT_EQ(log.ids(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(PlayerNode, TimesExistOnlyWhileTheEngineRendersAndTheNodePlays)
{
    CompletionLog log;
    OfflineRig rig;
    rig.schedule(1000, 1, log, 0);
    // A started engine already has a render time before play, but the paused node has no player
    // time.
    EXPECT_TRUE(rig.node->lastRenderTime().has_value());
    EXPECT_FALSE(rig.node->playerTimeForNodeTime(*rig.node->lastRenderTime()));

    rig.node->play();
    std::uint32_t rendered = 0;
    // Each chunk is one pull, so the running totals are 1, 64, 128 and 628. Node time and player
    // time both equal the total.
    for (const std::uint32_t chunk : {1u, 63u, 64u, 500u}) {
        rig.render(chunk, chunk);
        rendered += chunk;
        const auto nodeTime = rig.node->lastRenderTime();
        ASSERT_TRUE(nodeTime);
        EXPECT_EQ(nodeTime->sampleTime, rendered);
        EXPECT_EQ(nodeTime->sampleRate, 1000.0);
        const auto playerTime = rig.node->playerTimeForNodeTime(*nodeTime);
        ASSERT_TRUE(playerTime);
        EXPECT_EQ(playerTime->sampleTime, rendered);
        EXPECT_EQ(playerTime->sampleRate, 1000.0);
    }

    rig.engine->stop();
    EXPECT_FALSE(rig.node->lastRenderTime()) << "no render time once the engine stopped";
    rig.render(20);
    expectSilence(rig.out, rendered, 20);
    // Even with a default node time, the player time stays where rendering stopped: 628.
    EXPECT_EQ(rig.node->playerTimeForNodeTime({})->sampleTime, rendered) << "a stopped engine moves no node";
    AudioPlayerNode detached;
    EXPECT_FALSE(detached.lastRenderTime());
}

TEST(PlayerNode, ACompletionThatStopsAndPlaysItsOwnNodeDoesNotDeadlock)
{
    CompletionLog log;
    OfflineRig rig;
    const auto first = rampBuffer(rig.format, 50, 1);
    const auto restart = rampBuffer(rig.format, 40, 7001);
    // As a loop restart does: stop, schedule from the start, play.
    rig.node->scheduleBuffer(first, [&log, &restart, node = rig.node] {
        // Stopping and replaying its own node from inside a completion must not wait on the thread
        // that runs this callback.
        log.completion(0)();
        node->stop();
        node->scheduleBuffer(restart, log.completion(2));
        node->play();
    });
    // The stop inside the first completion discards this buffer, so its id 1 must still come back
    // before the restart's id 2.
    rig.schedule(50, 101, log, 1);
    rig.node->play();

    rig.render(50); // exactly the first buffer
    ASSERT_TRUE(log.waitFor(2)) << "the restart or the discarded buffer's completion is stuck";
    rig.render(50);

    expectFrames(rig.out, 0, *first, 0, 50);
    expectFrames(rig.out, 50, *restart, 0, 40);
    expectSilence(rig.out, 90, 10);
    // The player time counts from the restart's play, so it is the restart's 40 frames.
    EXPECT_EQ(rig.playerSampleTime(), 40);
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.ids(), (std::vector<int>{0, 1, 2}));
}
