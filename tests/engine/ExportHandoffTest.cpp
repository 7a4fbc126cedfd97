// The hand-off between the export's decode and encode stages: bounded,
// in order, reusing its buffers, and woken by a cancellation or a failed
// write whichever stage waits.

#include "ExportHandoff.h"

#include <gtest/gtest.h>
#include <thread>

using namespace lyre;

namespace {

const AudioFormat Stereo = AudioFormat::standard(44100, 2);

} // namespace

TEST(ExportHandoff, MakesAtMostTwoBuffersAndReusesThemInOrder)
{
    // With a limit of two, takeEmpty makes new buffers only until two exist. After that it has to
    // wait for one to come back through giveBack.
    ExportHandoff handoff(2);
    auto first = handoff.takeEmpty(Stereo, 441000);
    auto second = handoff.takeEmpty(Stereo, 441000);
    ASSERT_TRUE(first && second);
    // The addresses are kept so that order and reuse can be checked by identity after the unique
    // pointers have moved.
    AudioPCMBuffer* const firstAddress = first.get();
    AudioPCMBuffer* const secondAddress = second.get();
    first->setFrameLength(10);
    second->setFrameLength(20);
    handoff.handOver(std::move(first));
    handoff.handOver(std::move(second));

    // Buffers handed over come out of takeFilled first in, first out, so the one with 10 frames
    // comes out before the one with 20.
    auto written = handoff.takeFilled();
    EXPECT_EQ(written.get(), firstAddress) << "out of order";
    handoff.giveBack(std::move(written));
    // The one given back, emptied, not a third.
    auto again = handoff.takeEmpty(Stereo, 441000);
    // The reused buffer is reset to zero frames, so the decode stage starts filling it from the
    // beginning.
    EXPECT_EQ(again.get(), firstAddress);
    EXPECT_EQ(again->frameLength(), 0u);

    // finish stops further input, but the queue still drains. takeFilled returns a null pointer
    // only once nothing is left.
    handoff.finish();
    EXPECT_EQ(handoff.takeFilled().get(), secondAddress) << "what was handed over before the end is still written";
    EXPECT_EQ(handoff.takeFilled(), nullptr);
}

TEST(ExportHandoff, ACancellationWakesTheDecodeStageWaitingForABuffer)
{
    ExportHandoff handoff(2);
    auto first = handoff.takeEmpty(Stereo, 1024);
    auto second = handoff.takeEmpty(Stereo, 1024);
    handoff.handOver(std::move(first));
    handoff.handOver(std::move(second));

    // The buffer starts out non-null, so a null pointer afterwards proves that takeEmpty really
    // returned null.
    ExportHandoff::Buffer third = std::make_unique<AudioPCMBuffer>(Stereo, 1);
    std::thread decodeStage([&] { third = handoff.takeEmpty(Stereo, 1024); }); // both buffers are the writer's
    // Whether or not takeEmpty is already waiting when this runs, it must return null, so the test
    // needs no sleep.
    handoff.interrupt();
    decodeStage.join();
    EXPECT_EQ(third, nullptr);
    EXPECT_TRUE(handoff.interrupted());

    // The encode stage still writes what came before the cancellation.
    handoff.finish();
    // interrupt does not drop filled buffers. Both that were handed over are still written.
    EXPECT_NE(handoff.takeFilled(), nullptr);
    EXPECT_NE(handoff.takeFilled(), nullptr);
    EXPECT_EQ(handoff.takeFilled(), nullptr);
}

TEST(ExportHandoff, AFailedWriteWakesTheDecodeStageAndDropsWhatIsLeft)
{
    ExportHandoff handoff(1);
    auto only = handoff.takeEmpty(Stereo, 1024);
    handoff.handOver(std::move(only));
    auto failed = handoff.takeFilled();
    ASSERT_NE(failed, nullptr);

    ExportHandoff::Buffer next = std::make_unique<AudioPCMBuffer>(Stereo, 1);
    std::thread decodeStage([&] { next = handoff.takeEmpty(Stereo, 1024); });
    // Unlike interrupt, stop also makes later hand-overs vanish, which the last two lines check.
    handoff.stop();
    decodeStage.join();
    EXPECT_EQ(next, nullptr);
    EXPECT_TRUE(handoff.stopped());

    handoff.handOver(std::make_unique<AudioPCMBuffer>(Stereo, 1024));
    EXPECT_EQ(handoff.takeFilled(), nullptr) << "written after the writing failed";
}

TEST(ExportHandoff, TheEncodeStageWaitsForTheNextBufferUntilTheEnd)
{
    ExportHandoff handoff(2);
    std::vector<std::uint32_t> written;
    std::thread encodeStage([&] {
        // The loop ends on the null pointer that takeFilled returns after finish, once the queue
        // is empty.
        while (auto buffer = handoff.takeFilled()) {
            written.push_back(buffer->frameLength());
            handoff.giveBack(std::move(buffer));
        }
    });
    // Five passes through a limit of two make takeEmpty wait for buffers the encode stage gives
    // back.
    for (std::uint32_t pass = 1; pass <= 5; ++pass) {
        auto buffer = handoff.takeEmpty(Stereo, 16);
        // A null pointer here would mean the hand-off was interrupted or stopped.
        if (!buffer) {
            ADD_FAILURE() << "no buffer for pass " << pass;
            break;
        }
        buffer->setFrameLength(pass);
        handoff.handOver(std::move(buffer));
    }
    handoff.finish();
    encodeStage.join();
    EXPECT_EQ(written, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
}
