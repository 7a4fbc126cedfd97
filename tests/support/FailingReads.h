#pragma once
// Makes reading one file fail, as a failing disk or a share gone away would,
// for as long as it lives: every read() of a descriptor open on that file
// reads up to `failAt` bytes into it and fails with EIO from there on. The
// test program's own read() stands in front of the C library's, so FFmpeg's
// reads meet it too; other files read as always.

#include <QString>
#include <sys/types.h>

namespace lyre::test {

class FailingReads {
public:
    FailingReads(const QString& path, off_t failAt);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // Reads that failed so far.
    int failures() const;
};

} // namespace lyre::test
