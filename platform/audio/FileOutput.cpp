/*
 * Creates the output file exclusively and wraps its descriptor in an AVIOContext whose write and
 * seek callbacks act on that descriptor. fail() keeps the first errno from a write, seek or close
 * in error_, and every later write returns that error. A test hook in two process-wide atomics is
 * copied into each file when it is created and caps how many bytes reach it before writes fail.
 * close() flushes and closes; discard() closes and unlinks.
 */
#include "audio/FileOutput.h"

#include "core/Error.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyre {

namespace {

// Large enough that the muxer's small header writes and the encoder's
// packets reach the system in few calls.
constexpr int kBufferSize = 256 * 1024;

std::atomic<std::int64_t> gFailAfter{-1};
std::atomic<int> gFailError{0};

} // namespace

void FileOutput::failWritesForTesting(std::int64_t afterBytes, int error)
{
    // An error of 0 turns the hook off by forcing the limit to -1.
    gFailAfter = error ? afterBytes : -1;
    gFailError = error;
}

FileOutput::FileOutput(const QString& path) : path_(path)
{
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw posixError(errno, QStringLiteral("Couldn't create the file “%1”").arg(path));
    failError_ = gFailError;
    // Copied once here, so changing the hook later affects only files created afterwards.
    failAfter_ = failError_ ? gFailAfter.load() : -1;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer)
        io_.reset(avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &FileOutput::writePacket, &FileOutput::seek));
    if (!io_) {
        av_free(buffer);
        // The file was already created, so a failed allocation removes it again before throwing.
        discard();
        throw posixError(ENOMEM, path);
    }
}

FileOutput::~FileOutput()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int FileOutput::fail(int errnum)
{
    if (!error_)
        error_ = errnum;
    return AVERROR(errnum);
}

int FileOutput::writePacket(void* opaque, WriteBuffer data, int size)
{
    auto* self = static_cast<FileOutput*>(opaque);
    if (self->error_)
        return AVERROR(self->error_);
    int done = 0;
    while (done < size) {
        int chunk = size - done;
        if (self->failAfter_ >= 0) {
            if (self->written_ >= self->failAfter_)
                return self->fail(self->failError_);
            // The chunk is cut so that written_ lands exactly on the limit. With a limit of 100,
            // 90 written and a size of 50, 10 bytes are written and the next turn fails.
            chunk = int(std::min<std::int64_t>(chunk, self->failAfter_ - self->written_));
        }
        const ssize_t n = ::write(self->fd_, data + done, std::size_t(chunk));
        if (n < 0) {
            // Interrupted writes are retried; short writes continue from done.
            if (errno == EINTR)
                continue;
            return self->fail(errno);
        }
        done += int(n);
        self->written_ += n;
    }
    return size;
}

std::int64_t FileOutput::seek(void* opaque, std::int64_t offset, int whence)
{
    auto* self = static_cast<FileOutput*>(opaque);
    // A size query is answered by fstat without moving the file position.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(self->fd_, &st) < 0)
            return self->fail(errno);
        return st.st_size;
    }
    const off_t at = ::lseek(self->fd_, off_t(offset), whence & ~AVSEEK_FORCE);
    if (at < 0)
        return self->fail(errno);
    return at;
}

int FileOutput::close()
{
    // Already closed: returns the kept error again.
    if (fd_ < 0)
        return error_;
    // The flush goes through writePacket, so a failing last write is recorded before the close.
    if (io_)
        avio_flush(io_.get());
    if (::close(fd_) < 0 && errno != EINTR)
        fail(errno);
    fd_ = -1;
    return error_;
}

void FileOutput::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(QFile::encodeName(path_).constData());
}

} // namespace lyre
