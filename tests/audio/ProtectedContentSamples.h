#pragma once
// Tiny MP4 and ASF files built byte by byte: just the boxes and header
// objects the protected-content scan reads, with the sizes under the test's
// control. The scanner's tests use them, and the fuzzer starts from them.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lyre::test {

using Bytes = std::vector<std::uint8_t>;

inline void putBig(Bytes& b, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

inline void putLittle(Bytes& b, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline void putType(Bytes& b, const char* type) { b.insert(b.end(), type, type + 4); }

// A box whose size field says `size` (the true size when 0 is not meant):
// pass kTrueSize for an honest box.
constexpr std::uint64_t kTrueSize = ~std::uint64_t(0);

inline Bytes box(const char* type, const Bytes& payload, std::uint64_t size = kTrueSize)
{
    Bytes b;
    putBig(b, size == kTrueSize ? payload.size() + 8 : size, 4);
    putType(b, type);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A box with a 64-bit size (size field 1).
inline Bytes largeBox(const char* type, const Bytes& payload)
{
    Bytes b;
    putBig(b, 1, 4);
    putType(b, type);
    putBig(b, payload.size() + 16, 8);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A sound sample entry of QuickTime version 0, 1 or 2, then its child boxes.
inline Bytes soundEntry(const char* type, const Bytes& children = {}, int version = 0)
{
    Bytes fields(6, 0);                // reserved
    putBig(fields, 1, 2);              // data reference index
    putBig(fields, std::uint64_t(version), 2);
    fields.resize(fields.size() + 6, 0); // revision, vendor
    putBig(fields, 2, 2);              // channels
    putBig(fields, 16, 2);             // sample size
    putBig(fields, 0, 4);              // compression id, packet size
    putBig(fields, 44100u << 16, 4);   // 16.16 sample rate
    fields.resize(fields.size() + (version == 1 ? 16 : version == 2 ? 36 : 0), 0);
    return box(type, join({fields, children}));
}

inline Bytes schemeInfo() { return box("sinf", box("frma", {'m', 'p', '4', 'a'})); }

inline Bytes sampleDescriptions(std::initializer_list<Bytes> entries)
{
    Bytes payload{0, 0, 0, 0};
    putBig(payload, entries.size(), 4);
    for (const Bytes& e : entries)
        payload.insert(payload.end(), e.begin(), e.end());
    return box("stsd", payload);
}

// trak > mdia > minf > stbl around the sample descriptions.
inline Bytes track(const Bytes& stsd)
{
    return box("trak", box("mdia", join({box("mdhd", Bytes(24, 0)), box("minf", box("stbl", stsd))})));
}

inline Bytes fileType() { return box("ftyp", {'M', '4', 'A', ' ', 0, 0, 0, 0, 'M', '4', 'A', ' '}); }

// ftyp, then a moov with one track per sample entry.
inline Bytes mp4With(std::initializer_list<Bytes> entries)
{
    Bytes tracks;
    for (const Bytes& e : entries) {
        const Bytes t = track(sampleDescriptions({e}));
        tracks.insert(tracks.end(), t.begin(), t.end());
    }
    return join({fileType(), box("moov", join({box("mvhd", Bytes(100, 0)), tracks}))});
}

using Guid = std::vector<std::uint8_t>;
inline const Guid kAsfHeaderGuid{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const Guid kAsfContentEncryptionGuid{0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                            0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
inline const Guid kAsfExtendedContentEncryptionGuid{0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                    0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
inline const Guid kAsfFilePropertiesGuid{0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

inline Bytes asfObject(const Guid& guid, const Bytes& payload, std::uint64_t size = kTrueSize)
{
    Bytes b = guid;
    putLittle(b, size == kTrueSize ? payload.size() + 24 : size, 8);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

inline Bytes asfWith(std::initializer_list<Bytes> objects)
{
    Bytes children;
    for (const Bytes& o : objects)
        children.insert(children.end(), o.begin(), o.end());
    Bytes b = kAsfHeaderGuid;
    putLittle(b, children.size() + 30, 8);
    putLittle(b, objects.size(), 4);
    b.push_back(1);
    b.push_back(2);
    b.insert(b.end(), children.begin(), children.end());
    return b;
}

} // namespace lyre::test
