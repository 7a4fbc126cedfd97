#pragma once
// A property that tells its observers of every write, also one that leaves
// the value as it was, on the writing thread, after the value has changed.
// Observers may be removed from any thread, also while being told.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace lyre {

template <typename T>
class Observable {
public:
    using Handle = std::uint64_t;
    using Block = std::function<void(const T&)>;

    explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const
    {
        std::scoped_lock lock(mutex_);
        return value_;
    }
    operator T() const { return get(); }

    void set(T value)
    {
        std::map<Handle, std::shared_ptr<Block>> observers;
        {
            std::scoped_lock lock(mutex_);
            value_ = value;
            observers = observers_;
        }
        for (auto& [handle, block] : observers)
            if (stillObserving(handle))
                (*block)(value);
    }
    Observable& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    Handle addObserver(Block block)
    {
        std::scoped_lock lock(mutex_);
        observers_.emplace(nextHandle_, std::make_shared<Block>(std::move(block)));
        return nextHandle_++;
    }
    void removeObserver(Handle handle)
    {
        std::scoped_lock lock(mutex_);
        observers_.erase(handle);
    }

private:
    bool stillObserving(Handle handle) const
    {
        std::scoped_lock lock(mutex_);
        return observers_.count(handle) != 0;
    }

    mutable std::mutex mutex_;
    // --- guarded by mutex_
    T value_;
    std::map<Handle, std::shared_ptr<Block>> observers_;
    Handle nextHandle_ = 1;
};

} // namespace lyre
