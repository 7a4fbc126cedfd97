// Choosing the output's name: the file name, the export folder and the first
// free name in it, which is created exclusively.

#include "ExportNaming.h"

#include "core/Error.h"
#include "core/FileManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace lyre;

namespace {

// Creates like the writer does: exclusively, EEXIST for a taken name.
void createExclusively(const QString& path)
{
    // O_EXCL makes open fail with EEXIST when the name exists, so nothing is overwritten.
    // posixError keeps the errno, and createOnFirstFreeName uses it to tell a taken name from any
    // other failure.
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        throw posixError(errno, path);
    ::close(fd);
}

// The default content lets each test check afterwards that existing files were left untouched.
void touch(const QString& path, const QByteArray& content = "taken")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so it never compares equal to "taken".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct NamingCase {
    const char* name;
    const char* source;
    std::vector<const char*> taken;
    const char* expected;
    // Printing only the label keeps gtest's failure messages short and readable.
    friend void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }
};

class ExportNamingTest : public ::testing::TestWithParam<NamingCase> {};

} // namespace

TEST(ExportNaming, FileNameLosesOnlyTheLastExtension)
{
    // Only the text after the last dot is replaced. A name with no dot gets the extension added,
    // and a source that is already .m4a keeps its name, leaving collisions to the search.
    EXPECT_EQ(ExportNaming::outputFileName(Url::fileURLWithPath("/music/Song.flac")), "Song.m4a");
    EXPECT_EQ(ExportNaming::outputFileName(Url::fileURLWithPath("/music/Track")), "Track.m4a");
    EXPECT_EQ(ExportNaming::outputFileName(Url::fileURLWithPath("/music/live.2015.wav")), "live.2015.m4a");
    EXPECT_EQ(ExportNaming::outputFileName(Url::fileURLWithPath("/music/Song.m4a")), "Song.m4a");
}

TEST(ExportNaming, ExportFolderIsTheBundleNameInTheUserDatabasesMusicFolder)
{
    EXPECT_EQ(ExportNaming::exportFolder(), UserDatabase::homeDirectory() + "/Music/Lyre");
}

TEST_P(ExportNamingTest, TakesTheFirstFreeName)
{
    QTemporaryDir folder;
    // These files exist before the search starts, holding "taken".
    for (const char* name : GetParam().taken)
        touch(folder.filePath(name));

    QString outputPath;
    ExportNaming::createOnFirstFreeName(folder.path(), ExportNaming::outputFileName(Url::fileURLWithPath(GetParam().source)),
                                        outputPath, createExclusively);

    // The expected name is relative to the temporary folder, so the path is built with filePath in
    // the same way.
    EXPECT_EQ(outputPath, folder.filePath(GetParam().expected));
    EXPECT_TRUE(FileManager::fileExistsAtPath(outputPath));
    for (const char* name : GetParam().taken)
        EXPECT_EQ(contentOf(folder.filePath(name)), "taken") << name << " was overwritten";
}

// GapIsUsed shows that numbers are tried from 1 upward, so Song_1 is found before anything past
// Song_2. The number goes after the whole base, as in live.2015_1.m4a.
INSTANTIATE_TEST_SUITE_P(
    Collisions, ExportNamingTest,
    ::testing::Values(NamingCase{"PlainName", "/src/Song.flac", {}, "Song.m4a"},
                      NamingCase{"FirstNumber", "/src/Song.flac", {"Song.m4a"}, "Song_1.m4a"},
                      NamingCase{"AfterFiveNumbers", "/src/Song.flac",
                                 {"Song.m4a", "Song_1.m4a", "Song_2.m4a", "Song_3.m4a", "Song_4.m4a", "Song_5.m4a"},
                                 "Song_6.m4a"},
                      NamingCase{"GapIsUsed", "/src/Song.flac", {"Song.m4a", "Song_2.m4a"}, "Song_1.m4a"},
                      NamingCase{"NoExtension", "/src/Track", {}, "Track.m4a"},
                      NamingCase{"SeveralDots", "/src/live.2015.wav", {}, "live.2015.m4a"},
                      NamingCase{"SeveralDotsNumbered", "/src/live.2015.wav", {"live.2015.m4a"}, "live.2015_1.m4a"}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.name); });

TEST(ExportNaming, ANameTakenBetweenTheCheckAndTheCreationIsPassedOver)
{
    QTemporaryDir folder;
    touch(folder.filePath("Song.m4a"));
    QStringList tried;
    QString outputPath;
    // tried never holds Song.m4a, so a name that already exists is passed over without calling the
    // creator.
    ExportNaming::createOnFirstFreeName(folder.path(), "Song.m4a", outputPath, [&](const QString& path) {
        tried << QFileInfo(path).fileName();
        // Only the first attempt is pre-empted. createExclusively then throws EEXIST, and the
        // search moves on to Song_2.
        if (tried.size() == 1)
            touch(path, "someone else's"); // another program got there first
        createExclusively(path);
    });

    EXPECT_EQ(tried, QStringList({"Song_1.m4a", "Song_2.m4a"}));
    EXPECT_EQ(outputPath, folder.filePath("Song_2.m4a"));
    EXPECT_EQ(contentOf(folder.filePath("Song_1.m4a")), "someone else's");
}

TEST(ExportNaming, PastTheTwoHundredAndFiftySixthNumberTheCountGoesOn)
{
    QTemporaryDir folder;
    touch(folder.filePath("Song.m4a"));
    // This makes Song.m4a and Song_1 through Song_257 exist, except Song_200.
    for (int n = 1; n <= 257; ++n) {
        if (n != 200)
            touch(folder.filePath(QStringLiteral("Song_%1.m4a").arg(n)));
    }

    // The numbers are tried in turn, so the gap comes first, then the count goes on.
    QString outputPath;
    // The first call fills the gap at 200. The second must go past 256 to 258, showing the count
    // has no cap there.
    ExportNaming::createOnFirstFreeName(folder.path(), "Song.m4a", outputPath, createExclusively);
    EXPECT_EQ(outputPath, folder.filePath("Song_200.m4a"));
    ExportNaming::createOnFirstFreeName(folder.path(), "Song.m4a", outputPath, createExclusively);
    EXPECT_EQ(outputPath, folder.filePath("Song_258.m4a"));
    for (int n = 1; n <= 257; ++n) {
        if (n != 200) {
            EXPECT_EQ(contentOf(folder.filePath(QStringLiteral("Song_%1.m4a").arg(n))), "taken") << n;
        }
    }
}

struct LongNameCase {
    const char* name;
    QString source;   // the source's file name
    int taken;        // how many of the names come before the one created (the plain one first)
    QString expected; // the file name created
    friend void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.name; }
};

class ExportNamingLongNameTest : public ::testing::TestWithParam<LongNameCase> {};

// A name longer than the file system takes (255 bytes) loses the end of its
// base, never the number or the extension, and never half a character.
TEST_P(ExportNamingLongNameTest, TheBaseIsCutSoThatTheNameFits)
{
    const LongNameCase& c = GetParam();
    QTemporaryDir folder;
    const QString fileName = ExportNaming::outputFileName(Url::fileURLWithPath("/src/" + c.source));
    // Number 0 is the plain name and number n is the name with _n. Creating 0 to taken-1 occupies
    // every name before the expected one.
    for (int number = 0; number < c.taken; ++number)
        createExclusively(ExportNaming::candidatePath(folder.path(), fileName, number));

    QString outputPath;
    ExportNaming::createOnFirstFreeName(folder.path(), fileName, outputPath, createExclusively);
    EXPECT_EQ(QFileInfo(outputPath).fileName(), c.expected);
    // The limit is counted in UTF-8 bytes, not in characters.
    EXPECT_LE(c.expected.toUtf8().size(), 255);
    EXPECT_TRUE(FileManager::fileExistsAtPath(outputPath));
}

// The numbers work out as follows. 251 x plus ".m4a" is exactly 255 bytes, so it stays. 255 x plus
// ".m4a" is 259 bytes, cut to 251 x. Adding "_1.m4a" (6 bytes) leaves 249 x. é takes 2 bytes, so
// 125 fit in 251 bytes. e with its combining accent takes 3 bytes, and 83 pairs fill exactly 249.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ExportNamingLongNameTest,
    ::testing::Values(
        LongNameCase{"AWholeNameOf255BytesStays", QString(251, 'x') + ".wav", 0, QString(251, 'x') + ".m4a"},
        LongNameCase{"ThePlainName", QString(255, 'x'), 0, QString(251, 'x') + ".m4a"},
        LongNameCase{"ANumberedName", QString(255, 'x'), 1, QString(249, 'x') + "_1.m4a"},
        LongNameCase{"TwoByteLetters", QString(130, QChar(0xE9)) + ".flac", 0, QString(125, QChar(0xE9)) + ".m4a"},
        LongNameCase{"ALetterWithItsAccent", QString("e\u0301").repeated(90) + ".ogg", 1,
                     QString("e\u0301").repeated(83) + "_1.m4a"}),
    [](const ::testing::TestParamInfo<LongNameCase>& info) { return std::string(info.param.name); });

// The creator fails on the first name with an Error that is not EEXIST.
TEST(ExportNaming, AFailureOtherThanATakenNameEndsTheSearch)
{
    QTemporaryDir folder;
    int attempts = 0;
    QString outputPath;
    // The search reports the failure on stdout, so the output is captured to check the message.
    testing::internal::CaptureStdout();
    EXPECT_THROW(ExportNaming::createOnFirstFreeName(folder.path(), "Song.m4a", outputPath,
                                                     [&](const QString&) {
                                                         ++attempts;
                                                         throw Error::make("Unsupported format");
                                                     }),
                 Error);
    const std::string printed = testing::internal::GetCapturedStdout();
    // One attempt shows that such an error is rethrown at once instead of moving on to the next
    // number.
    EXPECT_EQ(attempts, 1);
    // outputPath is already set to the candidate that was tried, even though creating it failed.
    EXPECT_EQ(outputPath, folder.filePath("Song.m4a"));
    // The message names the output as a file URL.
    EXPECT_NE(printed.find("couldn't create output file file://"), std::string::npos);
}
