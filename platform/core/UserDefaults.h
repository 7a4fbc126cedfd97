#pragma once
// The user's settings: stored values over a registration domain of defaults
// that is never written to disk. Observers of a key are told on the writing
// thread after every write of it, also one that leaves the value as it was.
// Safe from any thread.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace lyre {

class UserDefaults {
public:
    using Handle = std::uint64_t;
    using Block = std::function<void(const QVariant& value)>;

    // The store in the user's configuration folder (Qt's test mode moves it),
    // at standardStorePath() of that folder.
    static UserDefaults& standard();

    // CONFIG/Lyre/settings.json, the folder named as the state and data
    // folders are. Settings of an earlier Lyre, in CONFIG/lyre, are copied
    // there once: while CONFIG/Lyre does not exist.
    static QString standardStorePath(const QString& configFolder);

    // A store in the given file; tests use their own.
    explicit UserDefaults(const QString& path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void registerDefaults(const QVariantMap& defaults);

    QVariant objectForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;

    void setValue(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    Handle addObserver(const QString& key, Block block);
    void removeObserver(Handle handle);

    QString storePath() const;

private:
    void notify(const QString& key);

    mutable std::mutex mutex_;
    // --- guarded by mutex_
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
    std::map<Handle, std::pair<QString, std::shared_ptr<Block>>> observers_;
    Handle nextHandle_ = 1;
};

} // namespace lyre
