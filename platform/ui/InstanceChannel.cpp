#include "InstanceChannel.h"

#include "core/Bundle.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <unistd.h>

namespace lyre {

namespace {

const QString filesKey = QStringLiteral("files");

QList<Url> filesFromMessage(const QByteArray& line)
{
    QList<Url> files;
    const QJsonDocument message = QJsonDocument::fromJson(line);
    for (const QJsonValue& value : message.object().value(filesKey).toArray())
        if (const QString path = value.toString(); QDir::isAbsolutePath(path))
            files.append(Url::fileURLWithPath(QDir::cleanPath(path)));
    return files;
}

} // namespace

QString InstanceChannel::defaultSocketPath()
{
    QString identifier = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
    if (identifier.isEmpty())
        identifier = QStringLiteral("lyre");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QLatin1Char('/') + identifier + QStringLiteral(".instance");
    return QDir::tempPath() + QLatin1Char('/') + identifier + QStringLiteral("-%1.instance").arg(getuid());
}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), startupLock_(socketPath_ + QStringLiteral(".lock"))
{
}

InstanceChannel::~InstanceChannel()
{
    if (server_)
        server_->close();
}

bool InstanceChannel::lockStartup(int timeoutMs)
{
    return startupLock_.tryLock(timeoutMs);
}

void InstanceChannel::unlockStartup()
{
    startupLock_.unlock();
}

InstanceChannel::Handoff InstanceChannel::sendToRunningInstance(const QList<Url>& files, int answerTimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // A local socket connects at once or not at all: nobody listens.
    if (!socket.waitForConnected(1000))
        return Handoff::NoInstance;
    QJsonArray paths;
    for (const Url& url : files)
        paths.append(QFileInfo(url.path()).absoluteFilePath());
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
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the socket, so a file left there is a crashed instance's.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_))
        return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > maximumMessageBytes)
                        socket->abort();
                    return;
                }
                const QList<Url> files = filesFromMessage(socket->readLine(maximumMessageBytes));
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                // Opening the files may take a while: the launch waiting for its
                // answer has it first.
                QTimer::singleShot(0, this, [this, files] {
                    if (handler_)
                        handler_(files);
                });
            });
        }
    });
    return true;
}

QList<Url> filesFromArguments(const QStringList& arguments)
{
    QList<Url> files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                files.append(Url::fromQUrl(url));
        } else if (!argument.isEmpty()) {
            files.append(Url::fileURLWithPath(QFileInfo(argument).absoluteFilePath()));
        }
    }
    return files;
}

} // namespace lyre
