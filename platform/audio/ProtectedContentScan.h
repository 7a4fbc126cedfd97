#pragma once
// Our own scanner for protected audio: it walks MP4 boxes down to the sample
// descriptions and ASF header objects, reading only the headers it needs.
// Nothing in a file is trusted: sizes that lie are held to their parent,
// a truncated file ends the walk where its bytes end, every box moves the
// walk forward by at least its header, and the number of boxes looked at in
// one container is bounded, so any input ends quickly without a read beyond it.
//
// Threads: none of its own; a scan runs on the caller's thread. It depends on
// the C++ library only, so the fuzzer builds it on its own.

#include <cstddef>
#include <cstdint>

namespace lyre::scan {

// Random access to the bytes of a file or a memory block.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to `count` bytes from `offset`; returns how many it copied,
    // fewer only at the end or when reading fails.
    virtual std::size_t read(std::uint64_t offset, void* into, std::size_t count) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, void* into, std::size_t count) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// An MP4-family file (ftyp, moov…) with a sample entry that is protected:
// drms, drmi or enca, or any entry carrying a protection scheme (sinf).
bool hasProtectedMp4SampleEntry(ByteSource& source);
// An ASF file whose header holds a Content Encryption or an Extended
// Content Encryption object.
bool hasAsfContentEncryption(ByteSource& source);
// Either of the two.
bool hasProtectedContent(ByteSource& source);

} // namespace lyre::scan
