/*
 * Moves buffers between the two export stages under one mutex: takeEmpty and takeFilled wait on
 * the shared condition, and every other call changes state under the lock, then wakes both stages
 * after releasing it.
 */
#include "ExportHandoff.h"

namespace lyre {

ExportHandoff::Buffer ExportHandoff::takeEmpty(const AudioFormat& format, std::uint32_t capacity)
{
    std::unique_lock lock(mutex_);
    // With a limit of 2 and both buffers out, this waits until one is given back or the run is
    // interrupted or stopped.
    changed_.wait(lock, [this] { return interrupted_ || stopped_ || !empty_.empty() || made_ < limit_; });
    if (interrupted_ || stopped_)
        return nullptr;
    if (!empty_.empty()) {
        Buffer buffer = std::move(empty_.back());
        empty_.pop_back();
        buffer->setFrameLength(0);
        return buffer;
    }
    // Counted before the unlock, so the limit still holds while the new buffer is made without the
    // lock.
    ++made_;
    lock.unlock(); // making ten seconds of zeroed planes needs no lock
    return std::make_unique<AudioPCMBuffer>(format, capacity);
}

void ExportHandoff::handOver(Buffer buffer)
{
    {
        std::scoped_lock lock(mutex_);
        filled_.push_back(std::move(buffer));
    }
    changed_.notify_all();
}

void ExportHandoff::finish()
{
    {
        std::scoped_lock lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

ExportHandoff::Buffer ExportHandoff::takeFilled()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !filled_.empty() || finished_; });
    // After finish, buffers still queued are returned first; null comes only once the queue is
    // empty, or at once when stopped.
    if (stopped_ || filled_.empty())
        return nullptr;
    Buffer buffer = std::move(filled_.front());
    filled_.pop_front();
    return buffer;
}

void ExportHandoff::giveBack(Buffer buffer)
{
    {
        std::scoped_lock lock(mutex_);
        empty_.push_back(std::move(buffer));
    }
    changed_.notify_all();
}

void ExportHandoff::stop()
{
    {
        std::scoped_lock lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

void ExportHandoff::interrupt()
{
    {
        std::scoped_lock lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

void ExportHandoff::release()
{
    std::vector<Buffer> empty;
    std::deque<Buffer> filled;
    {
        std::scoped_lock lock(mutex_);
        empty.swap(empty_);
        filled.swap(filled_);
    }
    // Freed outside the lock.
}

} // namespace lyre
