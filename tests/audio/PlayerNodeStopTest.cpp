// stop() against a render pass that is under way, driven pass by pass
// through the node's working part, so the pass can be held open.

#include "EngineTestSupport.h"

#include "audio/EngineRenderState.h"
#include "audio/PlayerNodeCore.h"

#include <atomic>

using namespace lyre;
using namespace lyre::test;

TEST(PlayerNodeStop, WaitsForAPassInProgressAndLeavesNothingOfTheOldQueueToLaterPasses)
{
    const AudioFormat format = AudioFormat::standard(1000, 1);
    auto engine = std::make_shared<EngineRenderState>();
    PlayerNodeCore node;
    node.attach(engine);
    const auto buffer = rampBuffer(format, 100, 1);
    node.schedule(buffer, [] {});
    node.play();
    std::vector<float> plane(10, 0.0f);
    float* planes[] = {plane.data()};

    engine->beginPass();
    node.render(planes, 1, 5);
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
        node.stop();
        stopped = true;
    });
    // Not a measurement: a stop that does not wait returns within this while.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped) << "stop returned while a pass could still read the discarded buffer";
    engine->endPass(5);
    stopper.join();

    std::fill(plane.begin(), plane.end(), 0.0f);
    node.play();
    engine->beginPass();
    node.render(planes, 1, 10);
    engine->endPass(10);
    EXPECT_EQ(plane, std::vector<float>(10, 0.0f));
    EXPECT_EQ(node.playedFrames(), 0);
}
