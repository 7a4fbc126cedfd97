/*
 * Stores settings through QSettings in a JSON file, with registered defaults behind the stored
 * values and observers per key. Each write syncs the file and then notifies the observers of that
 * key, outside the lock, with the value read afresh. The mutex guards the settings object, the
 * defaults and the observer map.
 */
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace lyre {

namespace {

// JSON keeps the type of a value (a Boolean stays a Boolean), which the
// INI format of QSettings does not.
bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const auto document = QJsonDocument::fromJson(device.readAll());
    // An unreadable or non-object document fails the read, except an empty file, which reads as no
    // settings.
    if (!document.isObject())
        return device.size() == 0;
    map = document.object().toVariantMap();
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    return device.write(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson()) >= 0;
}

QSettings::Format jsonFormat()
{
    // Registered once, on first use; later calls reuse the same format.
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardStorePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
    return defaults;
}

QString UserDefaults::standardStorePath(const QString& configFolder)
{
    const QString folder = configFolder + QStringLiteral("/Lyre");
    const QString path = folder + QStringLiteral("/settings.json");
    // The earlier file stays where it is, for an earlier Lyre started again.
    const QString earlier = configFolder + QStringLiteral("/lyre/settings.json");
    // Copied only when the new folder does not exist yet, so a later change is never overwritten
    // by the earlier file.
    if (!QFileInfo::exists(folder) && QFileInfo::exists(earlier) && QDir().mkpath(folder))
        QFile::copy(earlier, path);
    return path;
}

UserDefaults::UserDefaults(const QString& path)
    : settings_(std::make_unique<QSettings>(path, jsonFormat()))
{
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::storePath() const
{
    std::scoped_lock lock(mutex_);
    return settings_->fileName();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::scoped_lock lock(mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::scoped_lock lock(mutex_);
    // A stored value hides a registered default of the same key.
    if (settings_->contains(key))
        return settings_->value(key);
    return registered_.value(key);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Only a value held as a string counts: a stored number gives nullopt, not its text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return objectForKey(key).toBool();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

void UserDefaults::setValue(const QVariant& value, const QString& key)
{
    {
        std::scoped_lock lock(mutex_);
        // An invalid QVariant removes the key, so the registered default shows again.
        if (value.isValid())
            settings_->setValue(key, value);
        else
            settings_->remove(key);
        settings_->sync();
    }
    // Called after the lock is released so observers may read or write settings themselves.
    notify(key);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    setValue(QVariant(), key);
}

UserDefaults::Handle UserDefaults::addObserver(const QString& key, Block block)
{
    std::scoped_lock lock(mutex_);
    observers_.emplace(nextHandle_, std::pair{key, std::make_shared<Block>(std::move(block))});
    return nextHandle_++;
}

void UserDefaults::removeObserver(Handle handle)
{
    std::scoped_lock lock(mutex_);
    observers_.erase(handle);
}

void UserDefaults::notify(const QString& key)
{
    std::vector<std::pair<Handle, std::shared_ptr<Block>>> told;
    {
        std::scoped_lock lock(mutex_);
        for (const auto& [handle, entry] : observers_)
            if (entry.first == key)
                told.emplace_back(handle, entry.second);
    }
    // Read once, after the write, and passed to each observer of the key.
    const QVariant value = objectForKey(key);
    for (const auto& [handle, block] : told) {
        bool still;
        {
            std::scoped_lock lock(mutex_);
            // An observer removed during this delivery is skipped from then on.
            still = observers_.count(handle) != 0;
        }
        if (still)
            (*block)(value);
    }
}

} // namespace lyre
