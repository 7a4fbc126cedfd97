// The protected-content question, answered by our own scan of the file's
// headers: nothing is decoded and FFmpeg is not involved.
//
// Threads: runs on the caller's thread.

#include "audio/Asset.h"

#include "audio/ProtectedContentScan.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyre::Asset {

namespace {

class FileSource final : public scan::ByteSource {
public:
    explicit FileSource(const QString& path)
    {
        // Non-blocking, so that a FIFO or a device can't stall the open; only
        // regular files are read.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = std::uint64_t(st.st_size);
    }
    ~FileSource() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, void* into, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count && offset + done < size_) {
            const ssize_t n = ::pread(fd_, static_cast<char*>(into) + done, count - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        return done;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0; // 0 for anything but a readable regular file
};

} // namespace

bool hasProtectedContent(const QString& path)
{
    FileSource source(path);
    return scan::hasProtectedContent(source);
}

} // namespace lyre::Asset
