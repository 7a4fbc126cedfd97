#pragma once
// An owned POSIX file descriptor: closed when it goes, unless released.
// Any thread; one owner at a time.

#include <unistd.h>
#include <utility>

namespace lyre {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return descriptor_; }
    bool isValid() const { return descriptor_ >= 0; }
    int release() { return std::exchange(descriptor_, -1); }
    // Closes the one held; false when closing it failed (a write that never reached the disk).
    bool reset(int descriptor = -1)
    {
        const int old = std::exchange(descriptor_, descriptor);
        return old < 0 || ::close(old) == 0;
    }

private:
    int descriptor_ = -1;
};

} // namespace lyre
