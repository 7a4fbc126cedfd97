#pragma once
// Makes the disk refuse writes past a size, as a full disk would, for as
// long as it lives: the process's file size limit, with SIGXFSZ ignored so
// that a write past it fails (EFBIG) instead of ending the process.

#include <csignal>
#include <sys/resource.h>

namespace lyre::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return set_; }

private:
    rlimit saved_ {};
    bool set_ = false;
};

} // namespace lyre::test
