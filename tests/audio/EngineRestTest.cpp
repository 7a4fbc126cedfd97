// An engine none of whose nodes plays rests: its output renders nothing and
// its callback thread sleeps until a node plays again, which then goes on
// from the frame where it paused. Driven through the engine's working part,
// whose counters tell whether a thread woke. The waits below are no
// measurements: an engine that polled or rendered while paused would have
// done so a score of times in each of them.

#include "EngineTestSupport.h"
#include "EventLoop.h"

#include "audio/EngineCore.h"
#include "audio/EngineRenderState.h"
#include "audio/PlayerNodeCore.h"

#include <QTemporaryDir>

using namespace lyre;
using namespace lyre::test;

namespace {

constexpr std::chrono::milliseconds stillWhile{200};

// An engine's working part with its callback thread and one node, started.
struct RestRig {
    RestRig(AudioEngine::Output output, const AudioFormat& format) : core(output, this)
    {
        callbacks = std::thread([this] { core.runCallbackLoop(); });
        core.connect(node, format);
        core.start();
    }
    ~RestRig()
    {
        core.shutDown();
        callbacks.join();
    }
    RestRig(const RestRig&) = delete;
    RestRig& operator=(const RestRig&) = delete;

    EngineRenderState& state() const { return *core.renderState(); }
    bool resting() const { return !core.isPulling(); }
    // Resting, and the callback thread in a wait that only a wake() ends.
    bool asleep() const { return resting() && state().callbackThreadSleeps(); }

    EngineCore core;
    std::shared_ptr<PlayerNodeCore> node = std::make_shared<PlayerNodeCore>();
    std::thread callbacks;
};

// What would move if a thread of the engine woke.
struct Activity {
    std::uint64_t renderPasses;
    std::uint64_t callbackWakeUps;
    std::int64_t playedFrames;
    bool operator==(const Activity&) const = default;
};

Activity activityOf(const RestRig& rig)
{
    return {rig.state().renderPasses(), rig.state().callbackWakeUps(), rig.node->playedFrames()};
}

void PrintTo(const Activity& activity, std::ostream* out)
{
    *out << activity.renderPasses << " render passes, " << activity.callbackWakeUps << " callback wake-ups, "
         << activity.playedFrames << " frames played";
}

} // namespace

TEST(EngineRest, AnEngineWhoseNodeIsPausedNeitherRendersNorWakesAndPlayGoesOnFromThere)
{
    const AudioFormat format = AudioFormat::standard(8000, 1);
    RestRig rig(AudioEngine::Output::Null, format);
    CompletionLog log;
    rig.node->schedule(rampBuffer(format, 8000, 1), log.completion(0)); // one second

    ASSERT_TRUE(spinUntil([&] { return rig.asleep(); })) << "a node that never played keeps its engine awake";
    const Activity prepared = activityOf(rig);
    std::this_thread::sleep_for(stillWhile);
    EXPECT_EQ(activityOf(rig), prepared);
    EXPECT_EQ(prepared.renderPasses, 0u) << "rendered before anything played";

    rig.node->play();
    ASSERT_TRUE(spinUntil([&] { return rig.node->playedFrames() > 0; })) << "play did not wake the output";
    rig.node->pause();
    ASSERT_TRUE(spinUntil([&] { return rig.asleep(); })) << "the pause left the engine awake";
    const Activity paused = activityOf(rig);
    std::this_thread::sleep_for(stillWhile);
    EXPECT_EQ(activityOf(rig), paused);
    ASSERT_LT(paused.playedFrames, 8000) << "the buffer played out before the pause";

    rig.node->play();
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_TRUE(spinUntil([&] { return rig.node->playedFrames() == 8000; }))
        << rig.node->playedFrames() << " frames played of the buffer's 8000";
}

// SDL's pause: its own thread feeds the device silence, ours are not called
// back, and the device is still looked at for its removal.
TEST(EngineRest, APausedSdlDeviceIsNotCalledBackButWatchedAndHearsTheRestFromWhereItPaused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("device.raw"));
    const AudioFormat format = AudioFormat::standard(8000, 1);
    const auto buffer = rampBuffer(format, 8000, 1);
    CompletionLog log;
    {
        const SdlDiskDevice device(path);
        RestRig rig(AudioEngine::Output::Sdl, format);
        rig.node->schedule(buffer, log.completion(0));
        rig.node->play();
        ASSERT_TRUE(spinUntil([&] { return rig.node->playedFrames() > 0; })) << "play did not unpause the device";
        rig.node->pause();
        ASSERT_TRUE(spinUntil([&] { return rig.resting(); }));
        const Activity paused = activityOf(rig);
        std::this_thread::sleep_for(stillWhile);
        const Activity later = activityOf(rig);
        EXPECT_EQ(later.renderPasses, paused.renderPasses) << "SDL called back while paused";
        EXPECT_EQ(later.playedFrames, paused.playedFrames);
        ASSERT_TRUE(spinUntil([&] { return rig.state().callbackWakeUps() > later.callbackWakeUps; }))
            << "nobody looks at a paused device, which may go away";
        ASSERT_LT(paused.playedFrames, 8000) << "the buffer played out before the pause";

        rig.node->play();
        ASSERT_TRUE(log.waitFor(1));
    }

    // The device heard silence while paused, and every frame once, in order.
    std::vector<float> heard;
    for (const float sample : readFloats(path))
        if (sample != 0)
            heard.push_back(sample);
    ASSERT_EQ(heard.size(), 8000u);
    for (std::uint32_t i = 0; i < 8000; ++i)
        ASSERT_EQ(heard[i], buffer->floatChannelData()[0][i]) << "frame " << i;
}
