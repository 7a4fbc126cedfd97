#pragma once
// One running Lyre per user: a launch first offers its files to the running
// instance over a local socket in the user's runtime folder, and only when
// none answers becomes the running instance itself. The socket is the user's
// alone; what arrives on it is read as a bounded list of absolute paths.
//
//   message: {"files": ["/absolute/path", ...]} and a newline; answer: "ok\n"
//
// Threads: main thread only (the server runs on the Qt event loop).

#include "core/Url.h"

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace lyre {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // $XDG_RUNTIME_DIR/<bundle identifier>.instance, or a per-user name in
    // the temporary folder when there is no runtime folder.
    static QString defaultSocketPath();

    explicit InstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    enum class Handoff {
        Delivered,  // the running instance has the files
        NoInstance, // nobody listens: this launch is the running instance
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

private:
    QString socketPath_;
    QLockFile startupLock_;
    QLocalServer* server_ = nullptr;
    std::function<void(const QList<Url>&)> handler_;
};

// The files named on a command line (after the program's name): paths made
// absolute against the current folder, and file: URLs.
QList<Url> filesFromArguments(const QStringList& arguments);

} // namespace lyre
