/*
 * Path arithmetic on a plain string, done on the text alone without touching the file system.
 */
#include "Url.h"

#include <QStringList>

namespace lyre {

namespace {
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.b" gives 1, ".profile" and "name" give -1.
    return dot > 0 ? dot : -1; // a leading dot names a hidden file, not an extension
}
} // namespace

QString Url::lastPathComponent() const
{
    QString path = path_;
    // Trailing slashes are dropped but a lone "/" is kept: "/a/b/" gives "b", "/" gives "/", and
    // "b" gives itself.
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
    // Rebuilt from the parent, so "/x/live.2015.wav" gives "/x/live.2015" and a trailing slash is
    // lost.
    return deletingLastPathComponent().appendingPathComponent(name.left(dot));
}

Url Url::deletingLastPathComponent() const
{
    QString path = path_;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A bare name has no parent and gives an empty Url; "/a" gives "/".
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
    // Appended to the raw path, so a trailing slash stays before the dot.
    return Url(path_ + QLatin1Char('.') + extension);
}

Url Url::standardized() const
{
    const bool absolute = path_.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString& component : path_.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        // ".." pops the previous kept name: "a/../../b" gives "../b" and "/../a" gives "/a".
        if (component != QLatin1String(".."))
            kept.append(component);
        else if (!kept.isEmpty() && kept.last() != QLatin1String(".."))
            kept.removeLast();
        else if (!absolute) // above the root is the root; above a relative start stays
            kept.append(component);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (absolute)
        return Url(QLatin1Char('/') + joined);
    // A relative path that cancels out, such as "a/..", gives "."; an empty one stays empty.
    return Url(joined.isEmpty() && !path_.isEmpty() ? QStringLiteral(".") : joined);
}

} // namespace lyre
