#pragma once
// Lets callbacks reach an object without keeping it alive, and lets the
// object's teardown wait for those in progress: a callback enters for the
// length of its work and does nothing once the lifeline has ended. So the
// object always goes on its owner's thread, never on a worker whose owner
// the teardown would have to wait for (a queue's worker, an engine's
// callback thread).
//
// Threads: enter from any thread; end from the owner's thread, never from
// inside a visit.

#include <condition_variable>
#include <mutex>

namespace lyre {

class Lifeline {
public:
    class Visit {
    public:
        explicit Visit(Lifeline* lifeline) : lifeline_(lifeline) {}
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;
        ~Visit()
        {
            if (lifeline_)
                lifeline_->leave();
        }
        explicit operator bool() const { return lifeline_ != nullptr; }

    private:
        Lifeline* lifeline_;
    };

    // A visit that holds the object alive, or an empty one once it has ended.
    Visit enter()
    {
        std::scoped_lock lock(mutex_);
        if (ended_)
            return Visit(nullptr);
        ++visits_;
        return Visit(this);
    }

    // No visit starts from now on; returns when those in progress have left.
    void end()
    {
        std::unique_lock lock(mutex_);
        ended_ = true;
        left_.wait(lock, [this] { return visits_ == 0; });
    }

private:
    void leave()
    {
        std::scoped_lock lock(mutex_);
        if (--visits_ == 0)
            left_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable left_;
    // --- guarded by mutex_
    bool ended_ = false;
    int visits_ = 0;
};

} // namespace lyre
