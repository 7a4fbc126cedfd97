/*
 * Keeps observers in a locked list of shared records, each with a handle, a name, an optional
 * sender and a block. post() copies the matching records under the lock and calls them after
 * releasing it, checking each record's active flag, which removeObserver() clears before erasing
 * the record.
 */
#include "NotificationCenter.h"

#include <algorithm>

namespace lyre {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Handle NotificationCenter::addObserver(const QString& name, const void* object, Block block)
{
    std::scoped_lock lock(mutex_);
    auto observer = std::make_shared<Observer>();
    // Handles start at 1 and only grow, so a removed handle never matches a later observer.
    observer->handle = nextHandle_++;
    observer->name = name;
    observer->object = object;
    observer->block = std::move(block);
    observers_.push_back(observer);
    return observer->handle;
}

void NotificationCenter::removeObserver(Handle handle)
{
    std::scoped_lock lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [handle](const auto& o) { return o->handle == handle; });
    if (it == observers_.end())
        return;
    (*it)->active.store(false);
    observers_.erase(it);
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    // Deliver from a snapshot, without the lock, so that observers may post,
    // add and remove while they are being told.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::scoped_lock lock(mutex_);
        // A null sender observes every sender; otherwise the pointer must be the very one posted.
        for (const auto& o : observers_)
            if (o->name == name && (o->object == nullptr || o->object == object))
                matching.push_back(o);
    }
    const Notification notification{name, object, userInfo};
    for (const auto& o : matching)
        if (o->active.load())
            o->block(notification);
}

} // namespace lyre
