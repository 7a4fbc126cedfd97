#pragma once
// A file the writer creates exclusively (never over an existing one) and the
// AVIOContext through which the muxer writes and seeks in it. The first
// failed write or seek is kept as the system's errno, so that the writer can
// report the system's own reason ("No space left on device").
//
// Threads: used by whichever thread uses its AudioFile, one at a time.

#include "ffmpeg/FFmpeg.h"

#include <QString>
#include <cstdint>

namespace lyre {

class FileOutput {
public:
    // Creates the file with O_CREAT | O_EXCL. Throws Error with the system's
    // reason when it can't (the path exists, the folder is missing or unwritable).
    explicit FileOutput(const QString& path);
    // Closes the descriptor if close() was not reached; never throws.
    ~FileOutput();
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    // Owned here; a muxer borrows it and must let go (pb = null) before this dies.
    AVIOContext* io() const { return io_.get(); }
    // errno of the first failed write or seek; 0 while none failed.
    int error() const { return error_; }
    // Flushes what the AVIOContext holds and closes the descriptor. Returns
    // errno of the first failure of the file's life, or 0.
    int close();
    // Closes and deletes the file: for a writer whose creation failed halfway.
    void discard();

    // For tests: files created from now on fail their writes with `error`
    // once `afterBytes` bytes have gone to them. An error of 0 turns it off.
    static void failWritesForTesting(std::int64_t afterBytes, int error);

private:
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    using WriteBuffer = const std::uint8_t*;
#else
    using WriteBuffer = std::uint8_t*;
#endif
    static int writePacket(void* opaque, WriteBuffer data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    int fail(int errnum);

    QString path_;
    int fd_ = -1;
    ff::IOContext io_;
    int error_ = 0;
    std::int64_t written_ = 0;
    std::int64_t failAfter_ = -1; // from the test hook at creation
    int failError_ = 0;
};

} // namespace lyre
