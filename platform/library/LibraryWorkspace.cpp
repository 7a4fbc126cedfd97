/*
 * Gives the library's desktop behaviour and a replaceable shared workspace. The desktop's own
 * workspace reveals a track by selecting its file through the session bus's file manager service,
 * and falls back to opening the folder with xdg-open. That work runs on the global queue, so
 * callers return at once.
 */
#include "LibraryWorkspace.h"

#include "core/OperationQueue.h"
#include "core/Strings.h"
#include "core/Url.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QUrl>
#include <mutex>

namespace lyre {

namespace {

class DesktopWorkspace final : public LibraryWorkspace {
public:
    void activate() override {} // no window to bring forward
    void revealTrack(qint64, const QString& path) override
    {
        // A track without a file has nothing to show.
        if (!path.isEmpty())
            showFileInFileManager(path);
    }
};

std::mutex workspaceMutex;
std::shared_ptr<LibraryWorkspace> replacement; // guarded by workspaceMutex

bool askFileManager(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id; the id is left empty.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Long enough for the bus to start a file manager that isn't running.
    constexpr int timeoutMs = 15'000;
    // Only a real reply counts as success; an error reply, no service or the timeout returns false
    // and leads to the fallback.
    return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

std::shared_ptr<LibraryWorkspace> LibraryWorkspace::shared()
{
    // Made once and kept for the run; a replacement set by tests takes precedence while it is set.
    static const auto desktop = std::make_shared<DesktopWorkspace>();
    std::scoped_lock lock(workspaceMutex);
    return replacement ? replacement : desktop;
}

void LibraryWorkspace::setShared(std::shared_ptr<LibraryWorkspace> workspace)
{
    std::scoped_lock lock(workspaceMutex);
    replacement = std::move(workspace);
}

void showFileInFileManager(const QString& path)
{
    // Off the caller's thread, because the bus call can block for up to 15 seconds.
    GlobalQueue::async([path] {
        if (askFileManager(path))
            return;
        // Opens the folder that holds the file instead: "/music/a.flac" opens "/music".
        const QString folder = Url::fileURLWithPath(path).deletingLastPathComponent().path();
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
            printLine(QStringLiteral("Couldn't show “%1” in the file manager").arg(path));
    });
}

} // namespace lyre
