// The protected-content scan over files the test builds itself, and over
// files FFmpeg's own muxers write.

#include "ProtectedContentSamples.h"
#include "audio/Asset.h"
#include "audio/AudioFile.h"
#include "audio/ProtectedContentScan.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lyre {
namespace {

using test::Bytes;

// Writes the bytes to a file called `name` inside `dir` and returns its path; each case makes a
// fresh QTemporaryDir, so the one default name never collides.
QString writeFile(const QTemporaryDir& dir, const Bytes& bytes, const char* name = "sample")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Zero bytes still leave an empty file at the path, which is what the empty case scans.
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

// One scan input: the name becomes the test's suffix, the bytes come from a function called only
// when the case runs, and the flag is the expected answer.
struct ScanCase {
    const char* name;
    Bytes (*bytes)();
    bool protectedContent;
};

class ProtectedContent : public testing::TestWithParam<ScanCase> {};

// Goes through the file path, so opening and reading the file are covered along with the scan
// itself.
TEST_P(ProtectedContent, isFoundInTheSampleEntriesOrTheAsfHeaderOnly)
{
    QTemporaryDir dir;
    EXPECT_EQ(Asset::hasProtectedContent(writeFile(dir, GetParam().bytes())), GetParam().protectedContent);
}

using namespace test;

// An entry of type drms, drmi or enca counts, as does scheme information inside any track's sound
// entry, also inside a wave box or after version 2 fields; elsewhere in moov it does not. A moov
// with a 64-bit size, sized to the end or oversized is still read; a box too small for its header
// ends the walk, a zero-sized box covers what follows, and a file not starting like an MP4 is not
// read. ASF encryption objects count only inside the header, and a zero-sized object stops the
// walk.
INSTANTIATE_TEST_SUITE_P(
    Asset, ProtectedContent,
    testing::Values(
        ScanCase{"clearAac", [] { return mp4With({soundEntry("mp4a")}); }, false},
        ScanCase{"drms", [] { return mp4With({soundEntry("drms", schemeInfo())}); }, true},
        ScanCase{"drmi", [] { return mp4With({soundEntry("drmi")}); }, true},
        ScanCase{"enca", [] { return mp4With({soundEntry("enca")}); }, true},
        ScanCase{"schemeInfoInAClearlyNamedEntry", [] { return mp4With({soundEntry("mp4a", schemeInfo())}); }, true},
        ScanCase{"schemeInfoInQuickTimeWave",
                 [] { return mp4With({soundEntry("mp4a", box("wave", schemeInfo()), 1)}); }, true},
        ScanCase{"schemeInfoAfterVersion2Fields", [] { return mp4With({soundEntry("lpcm", schemeInfo(), 2)}); }, true},
        ScanCase{"protectedSecondTrack", [] { return mp4With({soundEntry("alac"), soundEntry("drms")}); }, true},
        ScanCase{"schemeInfoOutsideTheSampleDescriptions",
                 [] { return join({fileType(), box("moov", join({box("udta", schemeInfo()), track(sampleDescriptions({soundEntry("mp4a")}))}))}); },
                 false},
        ScanCase{"moovWith64BitSize",
                 [] { return join({fileType(), largeBox("moov", track(sampleDescriptions({soundEntry("drms")})))}); }, true},
        ScanCase{"moovSizedToTheEnd",
                 [] { return join({fileType(), box("moov", track(sampleDescriptions({soundEntry("drms")})), 0)}); }, true},
        ScanCase{"moovClaimingMoreThanTheFile",
                 [] { return join({fileType(), box("moov", track(sampleDescriptions({soundEntry("drms")})), 1 << 30)}); }, true},
        ScanCase{"boxTooSmallForItsHeaderEndsTheWalk",
                 [] { return join({fileType(), box("free", {}, 4), box("moov", track(sampleDescriptions({soundEntry("drms")})))}); },
                 false},
        ScanCase{"zeroSizedBoxBeforeMoovCoversIt",
                 [] { return join({fileType(), box("free", {}, 0), box("moov", track(sampleDescriptions({soundEntry("drms")})))}); },
                 false},
        ScanCase{"drmsWithoutAnMp4Start", [] { return join({box("abcd", {}), track(sampleDescriptions({soundEntry("drms")}))}); }, false},
        ScanCase{"asfContentEncryption", [] { return asfWith({asfObject(kAsfFilePropertiesGuid, Bytes(80, 0)), asfObject(kAsfContentEncryptionGuid, Bytes(16, 0))}); }, true},
        ScanCase{"asfExtendedContentEncryption", [] { return asfWith({asfObject(kAsfExtendedContentEncryptionGuid, Bytes(8, 0))}); }, true},
        ScanCase{"asfClear", [] { return asfWith({asfObject(kAsfFilePropertiesGuid, Bytes(80, 0))}); }, false},
        ScanCase{"asfObjectOfSizeZeroEndsTheWalk",
                 [] { return asfWith({asfObject(kAsfFilePropertiesGuid, {}, 0), asfObject(kAsfContentEncryptionGuid, {})}); }, false},
        ScanCase{"asfEncryptionBeyondTheHeader",
                 [] { Bytes b = asfWith({}); Bytes o = asfObject(kAsfContentEncryptionGuid, {}); b.insert(b.end(), o.begin(), o.end()); return b; },
                 false},
        ScanCase{"text", [] { const char text[] = "Hello, world: no media here"; return Bytes(text, text + sizeof text - 1); }, false},
        ScanCase{"empty", [] { return Bytes{}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProtectedContent, everyTruncationEndsAndFindsTheEntryOnceItsHeaderIsThere)
{
    // A drms sound entry holding scheme information: protected as soon as its type can be read.
    const Bytes whole = mp4With({soundEntry("drms", schemeInfo())});
    // The entry's header is the first "drms" in the file.
    const auto type = std::search(whole.begin(), whole.end(), std::begin("drms"), std::begin("drms") + 4);
    // Counts the bytes up to and including the entry's type; std::begin of the literal plus 4
    // leaves out its terminating NUL.
    const std::size_t needed = std::size_t(type - whole.begin()) + 4;
    // Every prefix from empty to whole is scanned, so a cut inside any box header or size field
    // must still end the walk with an answer.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        // Scans memory directly, so each prefix needs no file on disk.
        scan::MemorySource source(whole.data(), length);
        // Below needed the type is cut and the answer is false; from needed on it is true, even
        // while the rest of the entry and its scheme information are missing.
        EXPECT_EQ(scan::hasProtectedContent(source), length >= needed) << "first " << length << " bytes";
    }
}

// A missing file and a directory both give false rather than an error.
TEST(ProtectedContent, isFalseForPathsThatAreNoFile)
{
    QTemporaryDir dir;
    EXPECT_FALSE(Asset::hasProtectedContent(dir.filePath("missing.m4a")));
    EXPECT_FALSE(Asset::hasProtectedContent(dir.path()));
}

// Real files: FFmpeg's mp4 muxer writes an 'enca' entry with its scheme
// information when it encrypts; our writer's m4a and an ASF file are clear.
TEST(ProtectedContent, tellsFFmpegsEncryptedMp4FromClearFiles)
{
    QTemporaryDir dir;
    // The same hex string is passed as both key and key id.
    const QString key = QStringLiteral("00112233445566778899aabbccddeeff");
    // Runs the ffmpeg executable on 0.2 s of generated sine encoded as AAC, with the extra output
    // options placed before the path; a nonzero exit status fails the test, but the path is
    // returned either way.
    auto ffmpeg = [&](const QStringList& output, const QString& name) {
        QStringList args{"-v", "error", "-f", "lavfi", "-i", "sine=d=0.2", "-c:a", "aac"};
        args << output << dir.filePath(name);
        EXPECT_EQ(QProcess::execute("ffmpeg", args), 0) << name.toStdString();
        return dir.filePath(name);
    };
    EXPECT_TRUE(Asset::hasProtectedContent(
        ffmpeg({"-encryption_scheme", "cenc-aes-ctr", "-encryption_key", key, "-encryption_kid", key}, "enc.mp4")));
    EXPECT_FALSE(Asset::hasProtectedContent(ffmpeg({}, "clear.mp4")));
    // -f forces the ASF muxer, so this checks an ASF header that carries no encryption objects.
    EXPECT_FALSE(Asset::hasProtectedContent(ffmpeg({"-f", "asf"}, "clear.wma")));

    const QString ours = dir.filePath("ours.m4a");
    {
        // The inner scope lets the file's destructor finish it before the scan reads it.
        AudioFile file(ours, AudioFileSettings{});
        AudioPCMBuffer buffer(file.processingFormat(), 4096);
        // All 4096 frames are marked valid, so every one is written.
        buffer.setFrameLength(4096);
        file.writeFromBuffer(buffer);
    }
    EXPECT_FALSE(Asset::hasProtectedContent(ours));
}

} // namespace
} // namespace lyre
