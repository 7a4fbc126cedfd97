#include "Url.h"

#include <QDir>
#include <QFileInfo>

namespace lyre {

namespace {
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1; // a leading dot names a hidden file, not an extension
}
} // namespace

QString Url::lastPathComponent() const
{
    QString path = path_;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || path == QStringLiteral("/") ? path : path.mid(slash + 1);
}

QString Url::pathExtension() const
{
    const QString name = lastPathComponent();
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

Url Url::deletingPathExtension() const
{
    const QString name = lastPathComponent();
    const qsizetype dot = extensionDot(name);
    if (dot < 0)
        return *this;
    return deletingLastPathComponent().appendingPathComponent(name.left(dot));
}

Url Url::deletingLastPathComponent() const
{
    QString path = path_;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return Url(QString());
    return Url(slash == 0 ? QStringLiteral("/") : path.left(slash));
}

Url Url::appendingPathComponent(const QString& component) const
{
    if (path_.isEmpty())
        return Url(component);
    return Url(path_.endsWith(QLatin1Char('/')) ? path_ + component : path_ + QLatin1Char('/') + component);
}

Url Url::appendingPathExtension(const QString& extension) const
{
    return Url(path_ + QLatin1Char('.') + extension);
}

Url Url::standardized() const
{
    const QString canonical = QFileInfo(path_).canonicalFilePath();
    return Url(canonical.isEmpty() ? QDir::cleanPath(path_) : canonical);
}

} // namespace lyre
