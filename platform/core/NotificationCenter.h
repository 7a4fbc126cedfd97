#pragma once
// Notifications by name, delivered synchronously on the posting thread.
//
// An observer names the sender it wants (or none, for every sender); senders
// are matched by identity. Observers may be added and removed from any
// thread, also from inside a delivery: one removed during a delivery is not
// called afterwards by that delivery.

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lyre {

struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;
    using Handle = std::uint64_t;

    static NotificationCenter& defaultCenter();

    Handle addObserver(const QString& name, const void* object, Block block);
    void removeObserver(Handle handle);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Observer {
        Handle handle;
        QString name;
        const void* object;
        Block block;
        std::atomic<bool> active{true};
    };

    std::mutex mutex_;
    // --- guarded by mutex_
    std::vector<std::shared_ptr<Observer>> observers_;
    Handle nextHandle_ = 1;
};

} // namespace lyre
