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
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        throw posixError(errno, path);
    ::close(fd);
}

void touch(const QString& path, const QByteArray& content = "taken")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct NamingCase {
    const char* name;
    const char* source;
    std::vector<const char*> taken;
    const char* expected;
    friend void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }
};

class ExportNamingTest : public ::testing::TestWithParam<NamingCase> {};

} // namespace

TEST(ExportNaming, FileNameLosesOnlyTheLastExtension)
{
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
    for (const char* name : GetParam().taken)
        touch(folder.filePath(name));

    QString outputPath;
    ExportNaming::createOnFirstFreeName(folder.path(), ExportNaming::outputFileName(Url::fileURLWithPath(GetParam().source)),
                                        outputPath, createExclusively);

    EXPECT_EQ(outputPath, folder.filePath(GetParam().expected));
    EXPECT_TRUE(FileManager::fileExistsAtPath(outputPath));
    for (const char* name : GetParam().taken)
        EXPECT_EQ(contentOf(folder.filePath(name)), "taken") << name << " was overwritten";
}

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
    ExportNaming::createOnFirstFreeName(folder.path(), "Song.m4a", outputPath, [&](const QString& path) {
        tried << QFileInfo(path).fileName();
        if (tried.size() == 1)
            touch(path, "someone else's"); // another program got there first
        createExclusively(path);
    });

    EXPECT_EQ(tried, QStringList({"Song_1.m4a", "Song_2.m4a"}));
    EXPECT_EQ(outputPath, folder.filePath("Song_2.m4a"));
    EXPECT_EQ(contentOf(folder.filePath("Song_1.m4a")), "someone else's");
}

TEST(ExportNaming, WithAllNamesTakenCreationFailsWithoutOverwriting)
{
    QTemporaryDir folder;
    touch(folder.filePath("Song.m4a"));
    for (int n = 1; n <= 256; ++n)
        touch(folder.filePath(QStringLiteral("Song_%1.m4a").arg(n)));

    QString outputPath;
    testing::internal::CaptureStdout();
    try {
        ExportNaming::createOnFirstFreeName(folder.path(), "Song.m4a", outputPath, createExclusively);
        ADD_FAILURE() << "created " << outputPath.toStdString();
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(outputPath, folder.filePath("Song_256.m4a"));
    EXPECT_EQ(printed, "couldn't create output file " + Url::fileURLWithPath(outputPath).absoluteString().toStdString() + "\n");
    EXPECT_EQ(contentOf(outputPath), "taken");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 257);
}

TEST(ExportNaming, AFailureOtherThanATakenNameEndsTheSearch)
{
    QTemporaryDir folder;
    int attempts = 0;
    QString outputPath;
    testing::internal::CaptureStdout();
    EXPECT_THROW(ExportNaming::createOnFirstFreeName(folder.path(), "Song.m4a", outputPath,
                                                     [&](const QString&) {
                                                         ++attempts;
                                                         throw Error::make("Unsupported format");
                                                     }),
                 Error);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(outputPath, folder.filePath("Song.m4a"));
    EXPECT_NE(printed.find("couldn't create output file file://"), std::string::npos);
}
