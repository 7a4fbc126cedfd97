/*
 * Copies a file into a folder under a name that is not taken yet. It first opens the source, then
 * atomically claims a free name, then streams the bytes. If any step of the copy fails, the
 * half-written file is deleted and the error names both paths.
 */
#include "MediaCopy.h"

#include "core/Error.h"
#include "core/FileManager.h"
#include "core/Url.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lyre {

namespace {

// One owner for a file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a full disk on NFS) is seen.
    int close()
    {
        // Sets the descriptor to -1 so that the destructor does not close it a second time.
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// Attempt 0 keeps the name; later attempts number it, so "Song.flac" at attempt 2 becomes "Song
// 2.flac", and "README" becomes "README 2".
QString candidateName(const Url& source, int attempt)
{
    if (attempt == 0)
        return source.lastPathComponent();
    const QString base = source.deletingPathExtension().lastPathComponent();
    const QString extension = source.pathExtension();
    const QString numbered = QStringLiteral("%1 %2").arg(base).arg(attempt);
    return extension.isEmpty() ? numbered : numbered + QLatin1Char('.') + extension;
}

// Creates a file of a name nobody has taken, answering its descriptor and path.
Descriptor claimFreeName(const Url& source, const QString& folder, QString* path)
{
    constexpr int attempts = 10000;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        *path = Url::fileURLWithPath(folder).appendingPathComponent(candidateName(source, attempt)).path();
        // O_EXCL makes the check and the creation a single step, so two copies can never claim the
        // same name.
        const int fd = ::open(path->toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return Descriptor(fd);
        // Only "exists" moves on to the next number; any other error stops at once.
        if (errno != EEXIST)
            throw posixError(errno, QStringLiteral("Couldn't create “%1”").arg(*path));
    }
    throw Error::make(QStringLiteral("No free name for “%1” in “%2”").arg(source.lastPathComponent(), folder));
}

void copyContents(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw posixError(errno);
        }
        // write may take fewer bytes than it was given, so this loops until the whole chunk is
        // out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw posixError(errno);
            }
            done += put;
        }
    }
}

} // namespace

QString copyFileWithFreeName(const QString& source, const QString& folder)
{
    // The source is opened before anything is created, so an unreadable source leaves no empty
    // file behind.
    Descriptor input(::open(source.toUtf8().constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        throw posixError(errno, QStringLiteral("Couldn't read “%1”").arg(source));
    FileManager::createDirectoryAtPath(folder, true);
    QString path;
    Descriptor output = claimFreeName(Url::fileURLWithPath(source), folder, &path);
    try {
        copyContents(input.get(), output.get());
        if (output.close() != 0)
            throw posixError(errno);
    } catch (const Error& error) {
        ::unlink(path.toUtf8().constData());
        throw posixError(error.code(), QStringLiteral("Couldn't copy “%1” to “%2”").arg(source, path));
    }
    return path;
}

} // namespace lyre
