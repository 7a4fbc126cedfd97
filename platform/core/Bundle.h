#pragma once
// The application bundle: its information dictionary and its resources, both
// compiled into the binary as Qt resources (Info.plist at the resource root,
// the rest by name and type).

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

namespace lyre {

class Bundle {
public:
    static const Bundle& main();

    // A bundle whose resources live under the given resource or folder prefix.
    explicit Bundle(QString root);

    const QVariantMap& infoDictionary() const { return info_; }
    QVariant objectForInfoDictionaryKey(const QString& key) const { return info_.value(key); }

    // A path that QFile opens; empty when there is no such resource.
    QString pathForResource(const QString& name, const QString& type) const;
    QUrl urlForResource(const QString& name, const QString& type) const;

private:
    QString root_;
    QVariantMap info_;
};

} // namespace lyre
