/*
 * Runs shared operations on worker threads that the queue starts on demand, up to its concurrency
 * limit. addOperation() appends to pending_ and wakes a worker; the worker moves the front
 * operation into running_, calls start() without the lock, then removes it and wakes the next.
 * start() runs main() unless cancelled, then the completion block, then releases
 * waitUntilFinished(). The destructor cancels everything, lets the workers drain pending_ and
 * joins them.
 */
#include "OperationQueue.h"

#include "Thread.h"

#include <algorithm>
#include <pthread.h>

namespace lyre {

void setCurrentThreadName(const std::string& name)
{
    // Linux allows at most 16 bytes with the terminating NUL and refuses longer names, so the name
    // is cut to 15.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::scoped_lock lock(mutex_);
    completion_ = std::move(block);
}

void Operation::waitUntilFinished()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return completed_; });
}

void Operation::start()
{
    if (!isCancelled()) {
        state_.store(State::Executing);
        main();
    }
    state_.store(State::Finished);

    std::function<void()> completion;
    {
        std::scoped_lock lock(mutex_);
        // Moved out under the lock so the block runs once, and without mutex_ held.
        completion = std::move(completion_);
        completion_ = nullptr;
    }
    if (completion)
        completion();

    std::scoped_lock lock(mutex_);
    // Set only after the completion block, so waiters see both main() and the block done.
    completed_ = true;
    done_.notify_all();
}

OperationQueue::OperationQueue(std::string name) : name_(std::move(name)) {}

OperationQueue::~OperationQueue()
{
    std::vector<std::thread> workers;
    {
        std::scoped_lock lock(mutex_);
        for (auto& op : pending_)
            op->cancel();
        for (auto& op : running_)
            op->cancel();
        stopping_ = true;
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& worker : workers)
        worker.join();
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::scoped_lock lock(mutex_);
    // Counts below 1 become 1: 0 or -3 gives a serial queue.
    maxConcurrent_ = std::max(1, count);
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::scoped_lock lock(mutex_);
    return maxConcurrent_;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    std::scoped_lock lock(mutex_);
    // A new worker starts only when none is waiting and fewer than the limit exist: with a limit
    // of 8, three busy workers and none idle, a fourth is started.
    if (idleWorkers_ == 0 && int(workers_.size()) < maxConcurrent_) {
        // Reserving first leaves startThread() as the only step that can throw, so a started
        // thread always lands in workers_.
        workers_.reserve(workers_.size() + 1);
        try {
            workers_.push_back(startThread(name_, [this] { work(); }));
        } catch (const std::system_error&) {
            // With no worker at all the operation would never run: it is not
            // taken, and the caller hears why. Else a worker there takes it.
            if (workers_.empty())
                throw;
        }
    }
    pending_.push_back(std::move(operation));
    wake_.notify_one();
}

void OperationQueue::addOperation(std::function<void()> block)
{
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::cancelAllOperations()
{
    std::scoped_lock lock(mutex_);
    for (auto& op : pending_)
        op->cancel();
    for (auto& op : running_)
        op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && running_.empty(); });
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::scoped_lock lock(mutex_);
    std::vector<std::shared_ptr<Operation>> all(running_);
    all.insert(all.end(), pending_.begin(), pending_.end());
    return all;
}

std::size_t OperationQueue::operationCount() const
{
    std::scoped_lock lock(mutex_);
    return running_.size() + pending_.size();
}

void OperationQueue::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        // A worker beyond the limit (the limit was lowered) waits too, so a
        // serial queue never runs two operations at once.
        wake_.wait(lock, [this] {
            // Woken to run when work waits and a slot is free, or to leave when stopping and
            // nothing remains.
            return (!pending_.empty() && int(running_.size()) < maxConcurrent_) || (stopping_ && pending_.empty());
        });
        --idleWorkers_;
        if (pending_.empty())
            return; // stopping, nothing left

        auto op = std::move(pending_.front());
        pending_.pop_front();
        // During destruction a queued operation is cancelled, skipping main(), yet start() still
        // runs its completion block.
        if (stopping_)
            op->cancel();
        running_.push_back(op);
        lock.unlock();
        op->start();
        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), op));
        if (pending_.empty() && running_.empty())
            idle_.notify_all();
        // Another operation may be waiting for this one's slot.
        wake_.notify_one();
    }
}

namespace GlobalQueue {
void async(std::function<void()> block)
{
    static OperationQueue queue("lyre-global");
    queue.addOperation(std::move(block));
}
} // namespace GlobalQueue

} // namespace lyre
