#pragma once
// The desktop as the application sees it: opening a URL with the program
// that handles it, showing a file selected in the file manager, the icon of a
// file type or of a file, and where an application is installed.
//
// Tests replace what the workspace does: setShared with a subclass of
// DesktopWorkspace (overriding what they watch) or of Workspace.
//
// Threads: main thread only.

#include <QIcon>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace lyre {

class Workspace {
public:
    virtual ~Workspace() = default;

    static Workspace& shared();
    // Null puts the desktop's own back.
    static void setShared(std::shared_ptr<Workspace> workspace);

    // False when nothing could be started for it.
    virtual bool openURL(const QUrl& url) = 0;
    // Shows the file selected in the file manager (the root path is where the
    // file manager's window starts; the desktop's file managers ignore it).
    // False when the path names no file.
    virtual bool selectFile(const QString& path, const QString& rootPath) = 0;
    // The icon of files of that type: an extension ("m4a") or a MIME type.
    virtual QIcon iconForFileType(const QString& fileType) = 0;
    // The icon of that file or folder; of an application's .desktop file, the application's icon.
    virtual QIcon iconForFile(const QString& path) = 0;
    // The .desktop file of the application with that identifier (its
    // desktop file's name without ".desktop"), or none when it is not installed.
    virtual std::optional<QString> absolutePathForAppBundleWithIdentifier(const QString& identifier) = 0;
};

class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl& url) override;
    bool selectFile(const QString& path, const QString& rootPath) override;
    QIcon iconForFileType(const QString& fileType) override;
    QIcon iconForFile(const QString& path) override;
    std::optional<QString> absolutePathForAppBundleWithIdentifier(const QString& identifier) override;
};

} // namespace lyre
