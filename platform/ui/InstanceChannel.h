#pragma once
// One running Lyre per user: a launch first offers its files to the running
// instance over a local socket in a folder only the user can enter, and only
// when none answers becomes the running instance itself.
//
//   message: {"files": ["/absolute/path", ...]} and a newline; answer: "ok\n"
//
// Both ends ask the kernel who is at the other end (SO_PEERCRED): a peer of
// another user is neither written to nor answered. The running instance
// holds a bounded number of connections, each for a bounded time, and keeps
// its socket for as long as it runs, whatever its peers do; only a message
// of the form above, whose paths are absolute and hold no NUL, is answered.
//
// Threads: main thread only (the server runs on the Qt event loop);
// sendToRunningInstance blocks the thread that calls it.

#include "core/FileDescriptor.h"
#include "core/Url.h"

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

class QLocalSocket;
class QSocketNotifier;

namespace lyre {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The folder of the user's endpoints: $XDG_RUNTIME_DIR when it is a
    // folder of the user's with mode 0700, else <temporary folder>/<bundle
    // identifier>-<uid>, made with mode 0700 when missing and checked the
    // same way. Empty when neither is the user's alone.
    static QString privateFolder();
    // A folder (not a link to one) that `owner` owns, with mode 0700.
    static bool isPrivateFolder(const QString& path, uid_t owner);
    // <private folder>/<bundle identifier>.instance; empty without a private folder.
    static QString defaultSocketPath();

    // Peers are trusted when they run as `trustedUid` (the user's own id
    // unless a test says otherwise).
    explicit InstanceChannel(QString socketPath = defaultSocketPath(), uid_t trustedUid = ::getuid(),
                             QObject* parent = nullptr);
    ~InstanceChannel() override;

    enum class Handoff {
        Delivered,  // the running instance has the files
        NoInstance, // nobody of this user's listens: this launch is the running instance
        NoAnswer,   // one listens but did not answer in time; it keeps its socket
    };
    // Hands the files (made absolute) to the running instance, waiting at
    // most `answerTimeoutMs` for its answer once connected.
    Handoff sendToRunningInstance(const QList<Url>& files, int answerTimeoutMs = 30'000);
    // Becomes the running instance: the files of every later launch reach
    // the handler, on the main thread, after the launch has had its answer.
    // Only after NoInstance. False when the socket cannot be made.
    bool listen(std::function<void(const QList<Url>&)> handler);

    // Keeps two launches at the same moment from both becoming the running
    // instance: taken before sendToRunningInstance, released after listen.
    bool lockStartup(int timeoutMs = 5000);
    void unlockStartup();

    static constexpr qint64 maximumMessageBytes = 1 << 20;

    struct Limits {
        int idleTimeoutMs = 5000;    // a connection without a whole message is closed after this
        int maximumConnections = 64; // beyond it, the oldest connection is closed
    };
    void setLimits(Limits limits) { limits_ = limits; }

private:
    void acceptPending();
    void adopt(FileDescriptor connection);
    void read(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    void pauseAccepting();

    QString socketPath_;
    uid_t trustedUid_;
    Limits limits_;
    QLockFile startupLock_;
    std::function<void(const QList<Url>&)> handler_;
    FileDescriptor listener_;
    dev_t listenerDevice_ = 0;
    ino_t listenerInode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    QList<QLocalSocket*> connections_; // oldest first
};

// The files named on a command line (after the program's name): paths made
// absolute against the current folder, and file: URLs. A name holding a NUL
// (a file: URL with %00) names no file and is left out.
QList<Url> filesFromArguments(const QStringList& arguments);

} // namespace lyre
