#include "InstanceChannel.h"

#include "core/Bundle.h"
#include "core/FileDescriptor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace lyre {

namespace {

const QString filesKey = QStringLiteral("files");

// After the descriptors ran out, accepting waits this long before it tries again.
constexpr int descriptorPauseMs = 100;

QString bundleIdentifier()
{
    const QString identifier = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
    return identifier.isEmpty() ? QStringLiteral("lyre") : identifier;
}

std::optional<uid_t> peerUid(int descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool isNamablePath(const QString& path)
{
    return QDir::isAbsolutePath(path) && !path.contains(QChar(u'\0'));
}

// The files of a well-formed message; nothing for any other line.
std::optional<QList<Url>> filesFromMessage(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument message = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !message.isObject())
        return std::nullopt;
    const QJsonValue list = message.object().value(filesKey);
    if (!list.isArray())
        return std::nullopt;
    QList<Url> files;
    for (const QJsonValue& value : list.toArray()) {
        if (!value.isString() || !isNamablePath(value.toString()))
            return std::nullopt;
        files.append(Url::fileURLWithPath(QDir::cleanPath(value.toString())));
    }
    return files;
}

} // namespace

bool InstanceChannel::isPrivateFolder(const QString& path, uid_t owner)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == owner && (status.st_mode & 07777) == 0700;
}

QString InstanceChannel::privateFolder()
{
    const uid_t user = ::getuid();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, user))
        return runtime;
    const QString folder = QDir::tempPath() + QLatin1Char('/') + bundleIdentifier() + QStringLiteral("-%1").arg(user);
    const QByteArray name = QFile::encodeName(folder);
    // Only a folder made here may have its mode set; one found is taken as it is, or not at all.
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    return isPrivateFolder(folder, user) ? folder : QString();
}

QString InstanceChannel::defaultSocketPath()
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + bundleIdentifier() + QStringLiteral(".instance");
}

InstanceChannel::InstanceChannel(QString socketPath, uid_t trustedUid, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , trustedUid_(trustedUid)
    , startupLock_(socketPath_.isEmpty() ? QString() : socketPath_ + QStringLiteral(".lock"))
{
}

InstanceChannel::~InstanceChannel()
{
    for (QLocalSocket* socket : std::exchange(connections_, {}))
        delete socket;
    notifier_.reset();
    if (!listener_.isValid())
        return;
    listener_.reset();
    // The file is removed only while it is still this server's: a later
    // instance may have bound the name since.
    struct stat status{};
    const QByteArray name = QFile::encodeName(socketPath_);
    if (::lstat(name.constData(), &status) == 0 && status.st_dev == listenerDevice_ && status.st_ino == listenerInode_)
        ::unlink(name.constData());
}

bool InstanceChannel::lockStartup(int timeoutMs)
{
    return !socketPath_.isEmpty() && startupLock_.tryLock(timeoutMs);
}

void InstanceChannel::unlockStartup()
{
    startupLock_.unlock();
}

InstanceChannel::Handoff InstanceChannel::sendToRunningInstance(const QList<Url>& files, int answerTimeoutMs)
{
    if (socketPath_.isEmpty())
        return Handoff::NoInstance;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(1000)) {
        // No file, or a file nobody listens on: no instance. An instance too
        // busy to take the connection still holds its socket.
        const auto error = socket.error();
        const bool nobody = error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
        return nobody ? Handoff::NoInstance : Handoff::NoAnswer;
    }
    // Not this user's: it hears nothing, and this launch takes the name.
    if (peerUid(int(socket.socketDescriptor())) != trustedUid_) {
        socket.abort();
        return Handoff::NoInstance;
    }
    QJsonArray paths;
    for (const Url& url : files)
        if (const QString path = QFileInfo(url.path()).absoluteFilePath(); isNamablePath(path))
            paths.append(path);
    socket.write(QJsonDocument(QJsonObject{{filesKey, paths}}).toJson(QJsonDocument::Compact) + '\n');
    QDeadlineTimer deadline(answerTimeoutMs);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Handoff::NoAnswer;
    while (!socket.canReadLine())
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Handoff::NoAnswer;
    return socket.readLine().trimmed() == "ok" ? Handoff::Delivered : Handoff::NoAnswer;
}

bool InstanceChannel::listen(std::function<void(const QList<Url>&)> handler)
{
    handler_ = std::move(handler);
    const QByteArray name = QFile::encodeName(socketPath_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.isValid())
        return false;
    // Nobody answered on the socket, so a file left there is a crashed instance's.
    ::unlink(name.constData());
    struct stat status{};
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(name.constData(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0
        || ::lstat(name.constData(), &status) != 0)
        return false;
    listener_ = std::move(listener);
    listenerDevice_ = status.st_dev;
    listenerInode_ = status.st_ino;
    notifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &InstanceChannel::acceptPending);
    return true;
}

void InstanceChannel::acceptPending()
{
    // Half the cap at a time, then the event loop turns: every connection
    // kept lives through one turn, in which a launch's message that has
    // already arrived is read, however fast others connect.
    const int batch = std::max(1, limits_.maximumConnections / 2);
    for (int accepted = 0; accepted < batch; ++accepted) {
        FileDescriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection.isValid()) {
            adopt(std::move(connection));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            pauseAccepting();
        return; // EAGAIN: none left
    }
}

// Out of descriptors: the socket stays, the oldest connection goes, and the
// waiting ones are taken a moment later rather than in a busy loop.
void InstanceChannel::pauseAccepting()
{
    if (!connections_.isEmpty())
        drop(connections_.constFirst());
    notifier_->setEnabled(false);
    QTimer::singleShot(descriptorPauseMs, this, [this] {
        if (notifier_)
            notifier_->setEnabled(true);
    });
}

void InstanceChannel::adopt(FileDescriptor connection)
{
    if (peerUid(connection.get()) != trustedUid_)
        return;
    while (connections_.size() >= std::max(1, limits_.maximumConnections))
        drop(connections_.constFirst());
    auto socket = std::make_unique<QLocalSocket>(this);
    if (!socket->setSocketDescriptor(connection.get()))
        return;
    connection.release(); // the socket's now
    connections_.append(socket.release());
    QLocalSocket* raw = connections_.constLast();
    connect(raw, &QLocalSocket::disconnected, this, [this, raw] { drop(raw); });
    connect(raw, &QLocalSocket::readyRead, this, [this, raw] { read(raw); });
    QTimer::singleShot(limits_.idleTimeoutMs, raw, [this, raw] { drop(raw); });
}

void InstanceChannel::read(QLocalSocket* socket)
{
    if (!connections_.contains(socket))
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maximumMessageBytes)
            drop(socket);
        return;
    }
    const std::optional<QList<Url>> files = filesFromMessage(socket->readLine(maximumMessageBytes + 1));
    if (!files) {
        drop(socket);
        return;
    }
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    // Opening the files may take a while: the launch waiting for its answer has it first.
    QTimer::singleShot(0, this, [this, files = *files] {
        if (handler_)
            handler_(files);
    });
}

void InstanceChannel::drop(QLocalSocket* socket)
{
    if (!connections_.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QList<Url> filesFromArguments(const QStringList& arguments)
{
    QList<Url> files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile() && !url.toLocalFile().contains(QChar(u'\0')))
                files.append(Url::fromQUrl(url));
        } else if (!argument.isEmpty()) {
            files.append(Url::fileURLWithPath(QFileInfo(argument).absoluteFilePath()));
        }
    }
    return files;
}

} // namespace lyre
