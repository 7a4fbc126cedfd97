#pragma once
// The keyed archive of one window's restorable state: objects stored by key,
// read back by key. Property-list values only (numbers, Booleans, strings).

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace lyre {

class Coder {
public:
    Coder() = default;
    explicit Coder(QVariantMap values) : values_(std::move(values)) {}

    void encodeObject(const QVariant& value, const QString& key) { values_.insert(key, value); }
    // The stored object, or an invalid QVariant when the key holds none.
    QVariant decodeObject(const QString& key) const { return values_.value(key); }
    bool containsValueForKey(const QString& key) const { return values_.contains(key); }
    // The stored object when it is a number (a Boolean counts as one), else none.
    std::optional<double> decodeNumber(const QString& key) const;

    const QVariantMap& values() const { return values_; }

private:
    QVariantMap values_;
};

inline std::optional<double> Coder::decodeNumber(const QString& key) const
{
    const QVariant value = values_.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace lyre
