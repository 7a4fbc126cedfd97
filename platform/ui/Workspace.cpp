/*
 * Answers workspace requests through Qt's desktop services, MIME database and icon theme; shared()
 * returns the object set by setShared while one is set, else a static DesktopWorkspace.
 */
#include "Workspace.h"

#include "library/LibraryWorkspace.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStyle>

namespace lyre {

namespace {

std::shared_ptr<Workspace>& replacement()
{
    // Held as a shared_ptr so that setShared(nullptr) releases the replacement and shared() falls
    // back to the desktop one.
    static std::shared_ptr<Workspace> workspace;
    return workspace;
}

QIcon iconForMimeType(const QMimeType& type)
{
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

// The Icon= entry of a .desktop file's [Desktop Entry] group.
QString desktopEntryIcon(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    // Only keys inside the [Desktop Entry] group count: any other group header ends it, and
    // localized keys such as Icon[fr]= do not match, so "Icon=lyre" there yields "lyre".
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Icon="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

} // namespace

Workspace& Workspace::shared()
{
    static DesktopWorkspace desktop;
    return replacement() ? *replacement() : desktop;
}

void Workspace::setShared(std::shared_ptr<Workspace> workspace)
{
    replacement() = std::move(workspace);
}

bool DesktopWorkspace::openURL(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool DesktopWorkspace::selectFile(const QString& path, const QString&)
{
    if (!QFileInfo::exists(path))
        return false;
    showFileInFileManager(path);
    return true;
}

QIcon DesktopWorkspace::iconForFileType(const QString& fileType)
{
    QMimeDatabase database;
    // The text is tried as a MIME name first, then as an extension by matching a made-up name:
    // "m4a" is no MIME name, so "file.m4a" is looked up by extension only.
    QMimeType type = database.mimeTypeForName(fileType);
    if (!type.isValid())
        type = database.mimeTypeForFile(QStringLiteral("file.") + fileType, QMimeDatabase::MatchExtension);
    return iconForMimeType(type);
}

QIcon DesktopWorkspace::iconForFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("desktop")) {
        const QString name = desktopEntryIcon(path);
        // The Icon= value may be a file path or a theme name; when neither gives an icon, the file
        // is treated as any other.
        QIcon icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    if (info.isDir())
        return QFileIconProvider().icon(QFileIconProvider::Folder);
    return iconForMimeType(QMimeDatabase().mimeTypeForFile(info));
}

std::optional<QString> DesktopWorkspace::absolutePathForAppBundleWithIdentifier(const QString& identifier)
{
    // A slash would let the identifier name a path below an applications folder; an empty one
    // would look for a file named only ".desktop".
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, identifier + QStringLiteral(".desktop"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace lyre
