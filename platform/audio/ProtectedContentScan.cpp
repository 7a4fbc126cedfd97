#include "audio/ProtectedContentScan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lyre::scan {

std::size_t MemorySource::read(std::uint64_t offset, void* into, std::size_t count)
{
    if (offset >= size_)
        return 0;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, size_ - offset));
    std::memcpy(into, data_ + offset, n);
    return n;
}

namespace {

constexpr std::uint32_t code(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16
         | std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

std::uint64_t bigEndian(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

std::uint64_t littleEndian(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// No real container holds this many children; more means a crafted file.
constexpr int kMaxChildren = 1 << 16;

struct Box {
    std::uint32_t type = 0;
    std::uint64_t payload = 0; // first byte after the header
    std::uint64_t end = 0;
};

// The boxes of one container, [begin, end) of the source.
class Boxes {
public:
    Boxes(ByteSource& source, std::uint64_t begin, std::uint64_t end)
        : source_(source), at_(begin), end_(std::min(end, source.size()))
    {
    }

    bool next(Box& box)
    {
        if (at_ >= end_ || end_ - at_ < 8 || ++count_ > kMaxChildren)
            return false;
        std::uint8_t header[16];
        if (source_.read(at_, header, 8) != 8)
            return false;
        std::uint64_t size = bigEndian(header, 4);
        std::uint64_t headerSize = 8;
        if (size == 1) { // a 64-bit size follows the type
            if (end_ - at_ < 16 || source_.read(at_ + 8, header + 8, 8) != 8)
                return false;
            size = bigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) { // to the end of the container
            size = end_ - at_;
        }
        if (size < headerSize)
            return false; // nothing after a size like this can be placed
        size = std::min(size, end_ - at_);
        box = Box{std::uint32_t(bigEndian(header + 4, 4)), at_ + headerSize, at_ + size};
        at_ += size;
        return true;
    }

private:
    ByteSource& source_;
    std::uint64_t at_;
    std::uint64_t end_;
    int count_ = 0;
};

bool containsSchemeInfo(ByteSource& source, std::uint64_t begin, std::uint64_t end, int depth = 0)
{
    Boxes children(source, begin, end);
    for (Box child; children.next(child);) {
        if (child.type == code("sinf"))
            return true;
        // QuickTime sound entries may keep their extensions in a 'wave' box.
        if (child.type == code("wave") && depth == 0 && containsSchemeInfo(source, child.payload, child.end, 1))
            return true;
    }
    return false;
}

bool isProtectedEntry(ByteSource& source, const Box& entry)
{
    const std::uint32_t type = entry.type;
    if (type == code("drms") || type == code("drmi") || type == code("enca"))
        return true;
    // Child boxes follow the entry's fixed fields, whose length depends on
    // its kind: sound entries of version 0, 1 and 2, or a visual entry.
    std::uint8_t version[2];
    std::uint64_t soundFields = 28;
    if (source.read(entry.payload + 8, version, 2) == 2) {
        const auto v = bigEndian(version, 2);
        soundFields = v == 1 ? 44 : v == 2 ? 64 : 28;
    }
    for (std::uint64_t fields : {soundFields, std::uint64_t(78)})
        if (entry.end - entry.payload > fields && containsSchemeInfo(source, entry.payload + fields, entry.end))
            return true;
    return false;
}

bool hasProtectedEntryIn(ByteSource& source, const Box& sampleDescriptions)
{
    // Version, flags and the entry count come before the entries; the count
    // is not trusted, the box's end is.
    if (sampleDescriptions.end - sampleDescriptions.payload < 8)
        return false;
    Boxes entries(source, sampleDescriptions.payload + 8, sampleDescriptions.end);
    for (Box entry; entries.next(entry);)
        if (isProtectedEntry(source, entry))
            return true;
    return false;
}

// moov > trak > mdia > minf > stbl > stsd.
constexpr std::array<std::uint32_t, 6> kPath{code("moov"), code("trak"), code("mdia"),
                                             code("minf"), code("stbl"), code("stsd")};

bool walk(ByteSource& source, std::uint64_t begin, std::uint64_t end, std::size_t level)
{
    Boxes boxes(source, begin, end);
    for (Box box; boxes.next(box);) {
        if (box.type != kPath[level])
            continue;
        if (level + 1 == kPath.size() ? hasProtectedEntryIn(source, box) : walk(source, box.payload, box.end, level + 1))
            return true;
    }
    return false;
}

bool startsLikeMp4(ByteSource& source)
{
    Boxes top(source, 0, source.size());
    Box first;
    if (!top.next(first))
        return false;
    for (auto type : {code("ftyp"), code("moov"), code("mdat"), code("free"), code("skip"), code("wide"), code("pnot")})
        if (first.type == type)
            return true;
    return false;
}

using Guid = std::array<std::uint8_t, 16>;

// ASF GUIDs as they lie in the file: the first three fields little-endian.
constexpr Guid kAsfHeader{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kContentEncryption{0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                  0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
constexpr Guid kExtendedContentEncryption{0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                          0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};

bool sameGuid(const std::uint8_t* p, const Guid& g) { return std::memcmp(p, g.data(), g.size()) == 0; }

} // namespace

bool hasProtectedMp4SampleEntry(ByteSource& source)
{
    return startsLikeMp4(source) && walk(source, 0, source.size(), 0);
}

bool hasAsfContentEncryption(ByteSource& source)
{
    // Header object: GUID, 64-bit size, 32-bit object count, two reserved bytes.
    std::uint8_t header[30];
    if (source.read(0, header, sizeof header) != sizeof header || !sameGuid(header, kAsfHeader))
        return false;
    const std::uint64_t end = std::min(littleEndian(header + 16, 8), source.size());
    std::uint64_t at = sizeof header;
    for (int count = 0; count < kMaxChildren && at < end && end - at >= 24; ++count) {
        std::uint8_t object[24];
        if (source.read(at, object, sizeof object) != sizeof object)
            return false;
        if (sameGuid(object, kContentEncryption) || sameGuid(object, kExtendedContentEncryption))
            return true;
        const std::uint64_t size = littleEndian(object + 16, 8);
        if (size < sizeof object)
            return false;
        at += std::min(size, end - at);
    }
    return false;
}

bool hasProtectedContent(ByteSource& source)
{
    return hasProtectedMp4SampleEntry(source) || hasAsfContentEncryption(source);
}

} // namespace lyre::scan
