#pragma once
// Operations and the queues that run them.
//
// Threads: each queue runs its operations on worker threads of its own, named
// after the queue. An operation's main() and then its completion block run on
// the worker that picked it up; cancel() may be called from any thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lyre {

class Operation {
public:
    Operation() = default;
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Asks the operation to stop. One that has not started never runs main();
    // a running one sees isCancelled() and returns when it can.
    virtual void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return state_.load() == State::Executing; }
    bool isFinished() const { return state_.load() == State::Finished; }

    // Runs exactly once, on a background thread, after the operation has
    // finished: also when it was cancelled, even before it started.
    void setCompletionBlock(std::function<void()> block);

    // Blocks until main() has returned or has been skipped and the completion
    // block has run. Never call it from the operation's own completion block.
    void waitUntilFinished();

protected:
    virtual void main() = 0;

private:
    friend class OperationQueue;
    enum class State { Pending, Executing, Finished };

    void start();

    std::atomic<bool> cancelled_{false};
    std::atomic<State> state_{State::Pending};
    std::mutex mutex_;
    std::condition_variable done_;
    bool completed_ = false;           // guarded by mutex_
    std::function<void()> completion_; // guarded by mutex_
};

// An operation whose work is a function.
class BlockOperation final : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}

protected:
    void main() override { block_(); }

private:
    std::function<void()> block_;
};

class OperationQueue {
public:
    explicit OperationQueue(std::string name = "lyre-queue");
    // Cancels what has not finished and waits for the workers: a running
    // operation finishes its main(), every completion block still runs once.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // 1 makes the queue serial: one operation at a time, in the order added.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    // Throws std::system_error, taking nothing, when the queue has no worker
    // and cannot start one.
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(std::function<void()> block);

    void cancelAllOperations();
    // Blocks until every operation added so far has finished, completion
    // blocks included. Never call it from one of this queue's own operations.
    void waitUntilAllOperationsAreFinished();

    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

private:
    void work();

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    // --- guarded by mutex_
    std::deque<std::shared_ptr<Operation>> pending_;
    std::vector<std::shared_ptr<Operation>> running_;
    std::vector<std::thread> workers_;
    int maxConcurrent_ = 8;
    int idleWorkers_ = 0;
    bool stopping_ = false;
};

// Background work with no order: the global queue.
namespace GlobalQueue {
void async(std::function<void()> block);
}

// Gives the calling thread a name that debuggers and `top -H` show (15 bytes at most).
void setCurrentThreadName(const std::string& name);

} // namespace lyre
