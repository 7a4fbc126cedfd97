// read() runs on whichever thread reads; the failing file is set and cleared
// by the test's thread. A read that finds nothing armed costs one atomic load.

#include "FailingReads.h"

#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

// RTLD_NEXT finds the read defined after this program's own, that is the C library's; the static
// keeps the lookup to one call.
ReadFunction systemRead()
{
    static const auto function = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    return function;
}

// armed is read without the lock so that unarmed reads stay cheap; the path and offset below need
// the lock.
std::atomic<bool> armed{false};
std::atomic<int> failureCount{0};
std::mutex mutex;
// --- guarded by mutex
std::string failingPath;
off_t failingAt = 0;

// The descriptor's path comes from its /proc link, which gives the resolved path; it is empty when
// the link can't be read.
std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    if (armed.load(std::memory_order_acquire)) {
        std::unique_lock lock(mutex);
        if (!failingPath.empty() && pathOf(fd) == failingPath) {
            const off_t at = lseek(fd, 0, SEEK_CUR);
            if (at >= failingAt) {
                failureCount.fetch_add(1);
                errno = EIO;
                return -1;
            }
            // Clipping makes a read stop at failAt: with failAt 100, position 60 and count 4096,
            // only 40 bytes are read, and the next read, at 100, fails.
            if (at >= 0 && off_t(count) > failingAt - at)
                count = size_t(failingAt - at);
        }
    }
    return systemRead()(fd, buffer, count);
}

namespace lyre::test {

FailingReads::FailingReads(const QString& path, off_t failAt)
{
    std::scoped_lock lock(mutex);
    // The canonical path matches what /proc reports; for a missing file it is empty, and an empty
    // path never matches.
    failingPath = QFileInfo(path).canonicalFilePath().toStdString();
    failingAt = failAt;
    failureCount.store(0);
    armed.store(true, std::memory_order_release);
}

FailingReads::~FailingReads()
{
    std::scoped_lock lock(mutex);
    armed.store(false, std::memory_order_release);
    failingPath.clear();
}

int FailingReads::failures() const
{
    return failureCount.load();
}

} // namespace lyre::test
