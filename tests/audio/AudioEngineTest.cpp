// The engine around the nodes: mixing, its errors, real-time outputs, the
// device-removal notification, and stop() racing a render in progress.

#include "EngineTestSupport.h"

#include "core/Error.h"
#include "core/NotificationCenter.h"
#include "EventLoop.h"

#include <atomic>

using namespace lyre;
using namespace lyre::test;

TEST(AudioEngine, MixesItsNodesAndFeedsAMonoNodeToEveryChannel)
{
    // Collects completion ids; waitFor(n) at the end makes sure the scheduled buffers have been
    // played out.
    CompletionLog log;
    OfflineRig rig;
    auto mono = std::make_shared<AudioPlayerNode>();
    rig.engine->attachNode(mono);
    // A mono connection into a mixer whose format the rig's first connection already set to two
    // channels at 1000 Hz: the rate must match, the channel count need not.
    rig.engine->connect(mono, rig.engine->mainMixerNode(), AudioFormat::standard(1000, 1));
    const auto stereo = rig.schedule(20, 1, log, 0);
    const auto single = rampBuffer(AudioFormat::standard(1000, 1), 20, 500);
    // The mono buffer is logged as completion 1, so two completions are due in all.
    mono->scheduleBuffer(single, log.completion(1));
    rig.node->play();
    mono->play();

    // Renders exactly the 20 frames each buffer holds.
    rig.render(20);

    // Each output channel must equal the stereo sample plus the mono sample exactly, so the mono
    // node reaches both channels unscaled.
    for (std::uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(rig.out.channels[0][i], stereo->floatChannelData()[0][i] + single->floatChannelData()[0][i]);
        EXPECT_EQ(rig.out.channels[1][i], stereo->floatChannelData()[1][i] + single->floatChannelData()[0][i]);
    }
    EXPECT_EQ(rig.engine->outputFormat(), AudioFormat::standard(1000, 2)) << "the first connection sets the format";
    ASSERT_TRUE(log.waitFor(2));
}

TEST(AudioEngine, RefusesWhatItCannotDo)
{
    // An offline engine with nothing connected refuses to start and reports no output format.
    AudioEngine unconnected(AudioEngine::Output::Offline);
    EXPECT_THROW(unconnected.start(), Error);
    EXPECT_FALSE(unconnected.isRunning());
    EXPECT_FALSE(unconnected.outputFormat());

    OfflineRig rig;
    auto other = std::make_shared<AudioPlayerNode>();
    // The rig already runs at its own rate, so a second node at 44100 Hz is refused.
    EXPECT_THROW(rig.engine->connect(other, rig.engine->mainMixerNode(), AudioFormat::standard(44100, 2)), Error)
        << "a second rate would need a resampler";
    AudioEngine second(AudioEngine::Output::Offline);
    EXPECT_THROW(second.attachNode(rig.node), Error) << "a node belongs to one engine";
    EXPECT_THROW(second.connect(other, rig.engine->mainMixerNode(), rig.format), Error) << "another engine's mixer";

    // Both channel pointers share one four-float plane; the call is expected to throw before it
    // matters.
    float plane[4];
    float* planes[] = {plane, plane};

    AudioEngine realTime(AudioEngine::Output::Null);
    auto node = std::make_shared<AudioPlayerNode>();
    realTime.attachNode(node);
    realTime.connect(node, realTime.mainMixerNode(), rig.format);
    // Even once started, a Null output engine rejects renderOffline.
    realTime.start();
    EXPECT_THROW(realTime.renderOffline(planes, 4), Error) << "only an offline engine renders on request";
}

TEST(AudioEngine, SeveralNullOutputsPlayAtOnceInRealTime)
{
    CompletionLog log;
    std::vector<std::unique_ptr<AudioEngine>> engines;
    std::vector<std::shared_ptr<AudioPlayerNode>> nodes;
    const AudioFormat format = AudioFormat::standard(8000, 2);
    // Three engines, each with its own node and buffer, run at once; the buffers log completions 0
    // to 2.
    for (int i = 0; i < 3; ++i) {
        engines.push_back(std::make_unique<AudioEngine>(AudioEngine::Output::Null));
        nodes.push_back(std::make_shared<AudioPlayerNode>());
        engines[i]->attachNode(nodes[i]);
        engines[i]->connect(nodes[i], engines[i]->mainMixerNode(), format);
        engines[i]->start();
        nodes[i]->scheduleBuffer(rampBuffer(format, 400, 1), log.completion(i)); // 50 ms
        nodes[i]->play();
    }
    ASSERT_TRUE(log.waitFor(3));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto nodeTime = nodes[i]->lastRenderTime();
        ASSERT_TRUE(nodeTime);
        // Node time may run past the buffer because the engine keeps rendering, but the player's
        // time is expected to stop at the 400 frames it played.
        EXPECT_GE(nodeTime->sampleTime, 400);
        EXPECT_EQ(nodes[i]->playerTimeForNodeTime(*nodeTime)->sampleTime, 400);
    }
}

// The player's loop restart, many times over while a real-time output renders.
TEST(AudioEngine, CompletionsThatRestartTheirNodeKeepCyclingWhileRendering)
{
    AudioEngine engine(AudioEngine::Output::Null);
    auto node = std::make_shared<AudioPlayerNode>();
    const AudioFormat format = AudioFormat::standard(48000, 2);
    engine.attachNode(node);
    engine.connect(node, engine.mainMixerNode(), format);
    engine.start();
    const auto buffer = rampBuffer(format, 48, 1); // 1 ms: shorter than a render period
    // Atomic because the completions that count cycles run off the test thread.
    std::atomic<int> cycles = 0;
    // Each completion stops the node, schedules the buffer again with itself as completion plus a
    // second buffer with an empty one, and plays; the 200th call returns without rescheduling,
    // which ends the loop.
    std::function<void()> restart = [&] {
        if (++cycles == 200)
            return;
        node->stop();
        node->scheduleBuffer(buffer, restart);
        node->scheduleBuffer(buffer, [] {}); // discarded by the next restart, or played
        node->play();
    };
    node->scheduleBuffer(buffer, restart);
    node->play();
    // Fails if the loop stalls short of 200 cycles, reporting how far it got.
    ASSERT_TRUE(test::spinUntil([&] { return cycles >= 200; }, 20000)) << "stuck after " << cycles << " cycles";
    // Stops rendering before restart, cycles and node, which the completions use, are destroyed
    // ahead of the engine.
    engine.stop();
}

class DeviceRemoval : public ::testing::TestWithParam<AudioEngine::Output> {};

TEST_P(DeviceRemoval, StopsTheEngineThenNotifiesOnceOffTheRenderThreadAndANewEngineStarts)
{
    const AudioFormat format = AudioFormat::standard(8000, 2);
    auto engine = std::make_unique<AudioEngine>(GetParam());
    auto node = std::make_shared<AudioPlayerNode>();
    engine->attachNode(node);
    engine->connect(node, engine->mainMixerNode(), format);
    engine->start();
    // The engine's address is kept as a plain pointer: the observer is registered for it and
    // compares the notification's object with it after the engine has been reset.
    const void* const removed = engine.get();

    // The observer runs on another thread, so seen and replacement are touched here only under the
    // mutex.
    std::mutex mutex;
    std::vector<std::string> seen; // guarded by mutex
    std::unique_ptr<AudioEngine> replacement;
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        AudioEngineConfigurationChangeNotification, removed, [&](const Notification& notification) {
            std::scoped_lock lock(mutex);
            // Records the thread of each delivery; the test expects exactly one, on the thread
            // named lyre-audio-cb.
            seen.push_back(currentThreadName());
            EXPECT_EQ(notification.object, removed);
            EXPECT_FALSE(engine->isRunning()) << "the engine has stopped by then";
            EXPECT_FALSE(node->lastRenderTime());
            // As the player does: let go of the old engine here and build a new one.
            engine.reset();
            replacement = std::make_unique<AudioEngine>(GetParam());
        });
    // Takes the path a removed device would, on a started engine.
    engine->simulateDeviceRemovalForTesting();

    ASSERT_TRUE(test::spinUntil([&] {
        std::scoped_lock lock(mutex);
        return replacement != nullptr;
    }));
    // Removed before the checks, so no later notification touches these locals.
    NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(seen, (std::vector<std::string>{"lyre-audio-cb"}));
    auto fresh = std::make_shared<AudioPlayerNode>();
    replacement->attachNode(fresh);
    replacement->connect(fresh, replacement->mainMixerNode(), format);
    replacement->start();
    EXPECT_TRUE(replacement->isRunning());
    // The fresh node has a render time straight after start, so the replacement is rendering.
    EXPECT_TRUE(fresh->lastRenderTime());
}

INSTANTIATE_TEST_SUITE_P(Outputs, DeviceRemoval,
                         ::testing::Values(AudioEngine::Output::Null, AudioEngine::Output::Offline),
                         [](const auto& info) {
                             // Gives the instances readable names instead of indices.
                             return info.param == AudioEngine::Output::Null ? "Null" : "Offline";
                         });

// When stop() returns, no frame of a buffer scheduled before it may be heard,
// even from a pass that was rendering at that moment; what is scheduled
// after it plays. Each round's buffers hold a value of their own.
TEST(AudioEngine, NoFrameScheduledBeforeAStopIsRenderedAfterItReturns)
{
    const AudioFormat format = AudioFormat::standard(1000, 1);
    // Counts the rounds whose stop() has returned.
    std::atomic<int> stoppedRounds = 0;
    std::atomic<bool> done = false;
    std::atomic<int> completions = 0;
    std::vector<std::string> violations; // the render thread's until joined
    auto engine = std::make_unique<AudioEngine>(AudioEngine::Output::Offline);
    auto node = std::make_shared<AudioPlayerNode>();
    engine->attachNode(node);
    engine->connect(node, engine->mainMixerNode(), format);
    engine->start();

    std::thread renderer([&] {
        std::vector<float> plane(16);
        float* planes[] = {plane.data()};
        while (!done) {
            // Read before the pass: a nonzero sample whose value is at most this count belongs to
            // a round stopped before the pass began, so it is a violation; silence is 0 and rounds
            // start at 1, so the two never mix.
            const int stopped = stoppedRounds.load(); // before the pass begins
            engine->renderOffline(planes, 16);
            // Only the first five violations are kept.
            for (const float sample : plane)
                if (sample != 0 && sample <= float(stopped) && violations.size() < 5)
                    violations.push_back("round " + std::to_string(int(sample)) + " heard after " +
                                         std::to_string(stopped) + " stops");
        }
    });

    constexpr int Rounds = 300;
    for (int round = 1; round <= Rounds; ++round) {
        for (int i = 0; i < 4; ++i) {
            // Four 500-frame buffers per round, every sample holding the round number, e.g. 7.0 in
            // round 7.
            auto buffer = std::make_shared<AudioPCMBuffer>(format, 500);
            buffer->setFrameLength(500);
            std::fill_n(buffer->floatChannelData()[0], 500, float(round));
            node->scheduleBuffer(buffer, [&] { ++completions; });
        }
        node->play();
        // Waits until the node has played at least one frame of this round, so each stop() lands
        // on a node that is rendering.
        ASSERT_TRUE(test::spinUntil([&] {
            const auto time = node->lastRenderTime();
            return time && node->playerTimeForNodeTime(*time)->sampleTime > 0;
        })) << "round " << round << " never played";
        node->stop();
        // Published only after stop() has returned, so the renderer never blames a stop still in
        // progress.
        stoppedRounds = round;
    }
    done = true;
    renderer.join();
    EXPECT_EQ(violations, std::vector<std::string>{});
    engine.reset(); // delivers what is still due
    // Every completion is due, 4 × 300 = 1200, including those of buffers stop() cut short or
    // never reached.
    EXPECT_EQ(completions, 4 * Rounds);
}
