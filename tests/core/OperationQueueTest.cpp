/*
 * Checks OperationQueue: serial order across many feeding threads, the concurrency limit,
 * cancellation before and during main(), cancel on destruction, waiting for completion blocks,
 * refusal to start a worker thread, and GlobalQueue running work off the caller's thread.
 * RecordingOperation writes how many operations run at once, and in what order, into a shared
 * Recorder. GateOperation holds main() until it is released or cancelled. That keeps the only slot
 * of a serial queue busy, so a test can act on operations still pending.
 */
#include "core/OperationQueue.h"
#include "ThreadRefusal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace lyre;
using namespace std::chrono_literals;

namespace {

// Records how many of its kind run at once, and in which order they ran.
struct Recorder {
    // Guards order; running and mostAtOnce are atomics updated without it.
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
};

class RecordingOperation : public Operation {
public:
    RecordingOperation(Recorder& recorder, int id, std::chrono::microseconds work)
        : recorder_(recorder), id_(id), work_(work) {}
    // The number of times main() ran; 0 shows a cancelled operation skipped it.
    std::atomic<int> mains{0};

protected:
    void main() override
    {
        ++mains;
        const int now = ++recorder_.running;
        int most = recorder_.mostAtOnce.load();
        // Raises mostAtOnce to now only if now is larger. A failed compare_exchange_weak reloads
        // most, so the loop also ends once another thread has stored a value of at least now. For
        // example, most 2 and now 3 stores 3.
        while (now > most && !recorder_.mostAtOnce.compare_exchange_weak(most, now)) {}
        std::this_thread::sleep_for(work_);
        {
            std::scoped_lock lock(recorder_.mutex);
            recorder_.order.push_back(id_);
        }
        --recorder_.running;
    }

private:
    Recorder& recorder_;
    int id_;
    std::chrono::microseconds work_;
};

// Blocks in main() until released, so a test can act while it runs.
class GateOperation : public Operation {
public:
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};

protected:
    void main() override
    {
        entered = true;
        // Polls every millisecond until released or cancelled, then records whether cancellation
        // was the cause.
        while (!release && !isCancelled())
            std::this_thread::sleep_for(1ms);
        sawCancel = isCancelled();
    }
};

} // namespace

TEST(OperationQueue, SerialQueueRunsOneAtATimeInTheOrderAddedEvenWhenFedFromManyThreads)
{
    Recorder recorder;
    OperationQueue queue("test-serial");
    queue.setMaxConcurrentOperationCount(1);

    // Four threads add their operations at once; within each thread the
    // order must hold, and no two may ever run together.
    std::vector<std::thread> feeders;
    for (int t = 0; t < 4; ++t)
        feeders.emplace_back([&, t] {
            // Seeded per thread, so each run gives the same work times of 0 to 199 µs.
            std::mt19937 random(t);
            // Ids are t*1000+i: id / 1000 gives the feeder and id % 1000 its position, which must
            // rise within each feeder.
            for (int i = 0; i < 50; ++i)
                queue.addOperation(std::make_shared<RecordingOperation>(
                    recorder, t * 1000 + i, std::chrono::microseconds(random() % 200)));
        });
    for (auto& f : feeders)
        f.join();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(recorder.mostAtOnce.load(), 1);
    ASSERT_EQ(recorder.order.size(), 200u);
    std::vector<int> last(4, -1);
    for (int id : recorder.order) {
        EXPECT_GT(id % 1000, last[id / 1000]) << "operation " << id << " ran out of order";
        last[id / 1000] = id % 1000;
    }
}

TEST(OperationQueue, ConcurrentQueueNeverExceedsItsLimit)
{
    Recorder recorder;
    OperationQueue queue("test-concurrent");
    queue.setMaxConcurrentOperationCount(3);
    for (int i = 0; i < 60; ++i)
        queue.addOperation(std::make_shared<RecordingOperation>(recorder, i, 500us));
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_LE(recorder.mostAtOnce.load(), 3);
    // 60 jobs of 500 µs with a limit of 3; seeing at least 2 at once shows the queue really runs
    // jobs side by side.
    EXPECT_GE(recorder.mostAtOnce.load(), 2);
    EXPECT_EQ(recorder.order.size(), 60u);
}

TEST(OperationQueue, AnOperationCancelledBeforeItStartsSkipsMainButCompletesOnce)
{
    OperationQueue queue("test-cancel");
    queue.setMaxConcurrentOperationCount(1);
    auto gate = std::make_shared<GateOperation>();
    Recorder recorder;
    auto waiting = std::make_shared<RecordingOperation>(recorder, 1, 0us);
    std::atomic<int> completions{0};
    std::atomic<bool> finishedWhenCompleted{false};
    waiting->setCompletionBlock([&] {
        ++completions;
        // Read inside the completion block, to show the operation is already finished when its
        // completion runs.
        finishedWhenCompleted = waiting->isFinished();
    });

    queue.addOperation(gate);
    queue.addOperation(waiting);
    // Waits until the gate holds the single slot, so "waiting" is still pending when it is
    // cancelled.
    while (!gate->entered)
        std::this_thread::sleep_for(1ms);
    waiting->cancel();
    gate->release = true;
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(waiting->mains.load(), 0);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_TRUE(finishedWhenCompleted);
    EXPECT_TRUE(waiting->isCancelled());
}

TEST(OperationQueue, CancelAllReachesTheRunningOperationAndThePendingOnes)
{
    OperationQueue queue("test-cancel-all");
    queue.setMaxConcurrentOperationCount(1);
    auto running = std::make_shared<GateOperation>();
    Recorder recorder;
    std::vector<std::shared_ptr<RecordingOperation>> pending;
    std::atomic<int> completions{0};
    running->setCompletionBlock([&] { ++completions; });
    queue.addOperation(running);
    for (int i = 0; i < 10; ++i) {
        pending.push_back(std::make_shared<RecordingOperation>(recorder, i, 0us));
        pending.back()->setCompletionBlock([&] { ++completions; });
        queue.addOperation(pending.back());
    }
    while (!running->entered)
        std::this_thread::sleep_for(1ms);

    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(running->sawCancel);
    for (auto& op : pending)
        EXPECT_EQ(op->mains.load(), 0);
    // 11 = the running gate plus 10 pending ones, each completing once although all were
    // cancelled.
    EXPECT_EQ(completions.load(), 11);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, DestroyingAQueueCancelsAndJoinsAndStillCompletesEveryOperation)
{
    std::atomic<int> completions{0};
    auto running = std::make_shared<GateOperation>();
    running->setCompletionBlock([&] { ++completions; });
    Recorder recorder;
    auto pending = std::make_shared<RecordingOperation>(recorder, 1, 0us);
    pending->setCompletionBlock([&] { ++completions; });
    {
        // The queue is destroyed at the end of this block while the gate is running. Its
        // destructor must cancel the gate, join, and still run both completion blocks.
        OperationQueue queue("test-destroy");
        queue.setMaxConcurrentOperationCount(1);
        queue.addOperation(running);
        queue.addOperation(pending);
        while (!running->entered)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(running->isFinished());
    EXPECT_TRUE(running->sawCancel);
    EXPECT_EQ(pending->mains.load(), 0);
    EXPECT_EQ(completions.load(), 2);
}

TEST(OperationQueue, WaitUntilFinishedReturnsAfterTheCompletionBlockRan)
{
    OperationQueue queue("test-wait");
    std::atomic<bool> completed{false};
    auto op = std::make_shared<BlockOperation>([] { std::this_thread::sleep_for(5ms); });
    op->setCompletionBlock([&] {
        std::this_thread::sleep_for(5ms);
        completed = true;
    });
    queue.addOperation(op);
    // The completion block sleeps 5 ms before setting completed, so true here means the wait also
    // covered the completion block.
    op->waitUntilFinished();
    EXPECT_TRUE(completed);
}

// A queue that cannot start a worker must not keep what it was given: it
// would never run, and every wait for the queue would wait for ever.
TEST(OperationQueue, AQueueThatCannotStartItsWorkerTakesNothingAndSaysSo)
{
    OperationQueue queue("lyre-refused");
    std::atomic<int> ran{0};
    {
        // While the refusal is in scope, the add throws std::system_error and the queue keeps
        // nothing. The wait then returns at once, and after the scope a later add runs; ran == 1
        // shows the refused block never ran.
        test::ThreadRefusal refusal("lyre-refused");
        EXPECT_THROW(queue.addOperation([&] { ++ran; }), std::system_error);
    }
    EXPECT_EQ(queue.operationCount(), 0u);
    queue.waitUntilAllOperationsAreFinished();
    queue.addOperation([&] { ++ran; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
}

TEST(GlobalQueue, RunsBlocksInTheBackground)
{
    std::atomic<int> ran{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> offCaller{true};
    for (int i = 0; i < 20; ++i)
        GlobalQueue::async([&] {
            if (std::this_thread::get_id() == caller)
                offCaller = false;
            ++ran;
        });
    // Polls for up to about 5 s for all 20 blocks.
    for (int i = 0; i < 5000 && ran < 20; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ran.load(), 20);
    EXPECT_TRUE(offCaller);
}
