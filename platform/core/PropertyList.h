#pragma once
// Property lists, XML or binary, read into Qt values: dictionaries become
// QVariantMap, arrays QVariantList, dates QDateTime, data QByteArray.

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace lyre::PropertyList {

// Nothing when the bytes are no property list or its root is not a dictionary.
std::optional<QVariantMap> dictionaryFromData(const QByteArray& bytes);
std::optional<QVariantMap> dictionaryFromFile(const QString& path);

} // namespace lyre::PropertyList
