#pragma once
// Paths that are no regular files, named as media: a FIFO that tells whether
// anyone opened it for reading (a writer tries, without blocking, for as
// long as it lives: an opening that waited for a writer gets one, reads
// nothing and goes on, so the test ends either way), links to it and to a
// character device, and a socket.

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lyre::test {

class SpecialFiles {
public:
    SpecialFiles()
    {
        const QByteArray fifo = path("fifo.flac").toUtf8();
        ::mkfifo(fifo.constData(), 0600);
        ::symlink(fifo.constData(), path("fifo-link.mp3").toUtf8().constData());
        ::symlink("/dev/zero", path("zero.mp3").toUtf8().constData());
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = path("socket.wav").toUtf8();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.constData());
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        writer_ = std::thread([this, fifo] {
            while (!stop_.load()) {
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    readerSeen_.store(true);
                    ::close(fd);
                }
                ::usleep(500);
            }
        });
    }
    ~SpecialFiles()
    {
        stop_.store(true);
        writer_.join();
        ::close(socket_);
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    // Every one of them.
    std::vector<QString> paths() const
    {
        return {path("fifo.flac"), path("fifo-link.mp3"), path("zero.mp3"), path("socket.wav")};
    }
    // Whether the FIFO was ever opened for reading.
    bool readerSeen() const { return readerSeen_.load(); }

private:
    QTemporaryDir folder_;
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerSeen_{false};
    std::thread writer_;
};

} // namespace lyre::test
