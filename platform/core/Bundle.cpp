/*
 * Finds a bundle's information dictionary and resource files under one root prefix; the main
 * bundle's root is the Qt resource root, so its paths begin with a colon.
 */
#include "Bundle.h"

#include "PropertyList.h"

#include <QFileInfo>

namespace lyre {

const Bundle& Bundle::main()
{
    static const Bundle bundle(QStringLiteral(":"));
    return bundle;
}

Bundle::Bundle(QString root) : root_(std::move(root))
{
    // When the plist can't be read as a dictionary, the information dictionary is left empty.
    info_ = PropertyList::dictionaryFromFile(root_ + QStringLiteral("/Info.plist")).value_or(QVariantMap());
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString path = root_ + QLatin1Char('/') + file;
    return QFileInfo::exists(path) ? path : QString();
}

QUrl Bundle::urlForResource(const QString& name, const QString& type) const
{
    const QString path = pathForResource(name, type);
    if (path.isEmpty())
        return {};
    // A resource path such as ":/Icon.png" becomes the URL "qrc:/Icon.png".
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

} // namespace lyre
