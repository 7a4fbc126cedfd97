/*
 * Checks the foundation layer: Error construction, Url path editing and standardizing, FileManager
 * folder and file operations, the home folder lookup, localized text and byte-count formatting,
 * and MainQueue's thread and order rules. Several tests make real symbolic links inside a
 * QTemporaryDir with POSIX symlink. Two of them change process-wide state, the HOME variable and
 * the default QLocale, and put it back before they end. The MainQueue tests post from another
 * thread and then wait on the main thread with test::spinUntil until the posted blocks have run.
 */
#include "EventLoop.h"
#include "core/Error.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"
#include "core/Strings.h"
#include "core/Url.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace lyre;

// Error::make gives the Lyre domain, code 123, exactly one userInfo entry and the message as
// recovery suggestion, and what() includes the message.
TEST(Error, MakeGivesTheApplicationDomainCode123AndTheMessageAsSuggestion)
{
    const Error e = Error::make("Couldn't open file");
    EXPECT_EQ(e.domain(), Error::LyreDomain);
    EXPECT_EQ(e.code(), 123);
    EXPECT_EQ(e.userInfo().size(), 1);
    EXPECT_EQ(e.recoverySuggestion(), "Couldn't open file");
    EXPECT_NE(std::string(e.what()).find("Couldn't open file"), std::string::npos);
}

TEST(Url, PathOperations)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
    };
    // Only the last dot starts an extension ("live.2015.wav" gives "wav"), and a leading dot does
    // not (".hidden" has none). A trailing slash drops out of the last component but stays in the
    // path when there is no extension to delete.
    const Case cases[] = {
        {"/music/Song.flac", "Song.flac", "flac", "/music/Song"},
        {"/music/live.2015.wav", "live.2015.wav", "wav", "/music/live.2015"},
        {"/music/Track", "Track", "", "/music/Track"},
        {"/music/.hidden", ".hidden", "", "/music/.hidden"},
        {"/music/dir/", "dir", "", "/music/dir/"},
    };
    for (const auto& c : cases) {
        const Url url = Url::fileURLWithPath(c.path);
        EXPECT_EQ(url.lastPathComponent(), c.last) << c.path;
        EXPECT_EQ(url.pathExtension(), c.extension) << c.path;
        EXPECT_EQ(url.deletingPathExtension().path(), c.withoutExtension) << c.path;
    }
    // A space in an appended component stays literal: "/a" plus "b c" plus "m4a" gives "/a/b
    // c.m4a".
    EXPECT_EQ(Url::fileURLWithPath("/a").appendingPathComponent("b c").appendingPathExtension("m4a").path(), "/a/b c.m4a");
    EXPECT_EQ(Url::fileURLWithPath("/a/b/c.m4a").deletingLastPathComponent().path(), "/a/b");
}

TEST(Url, StandardizingRemovesDotsAndSlashesButKeepsLinksAsSpelt)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("real/Music");
    // "home" is a link to "real", so the last two cases expect standardized() to keep "home" as
    // written and not resolve it to "real".
    ASSERT_EQ(::symlink(dir.filePath("real").toUtf8().constData(), dir.filePath("home").toUtf8().constData()), 0);
    const QString linked = dir.filePath("home");
    struct Case {
        QString path;
        QString standardized;
    };
    // Going above the root stays at the root ("/../music" gives "/music"). A relative path keeps
    // the ".." it can't cancel ("music/../../Song.m4a" gives "../Song.m4a").
    const Case cases[] = {
        {"/music/./Song.m4a", "/music/Song.m4a"},
        {"/music/Album/../Song.m4a", "/music/Song.m4a"},
        {"/music//Album/", "/music/Album"},
        {"/../music", "/music"},
        {"music/../../Song.m4a", "../Song.m4a"},
        {"/", "/"},
        {linked + "/Music/./Song.m4a", linked + "/Music/Song.m4a"},
        {linked + "/Music/../Music", linked + "/Music"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Url::fileURLWithPath(c.path).standardized().path(), c.standardized) << c.path.toStdString();
}

TEST(FileManager, FoldersFilesAndIdentity)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath("Music/Lyre");
    FileManager::createDirectoryAtPath(nested, true);
    // Creating an existing folder with intermediates allowed doesn't throw. Without intermediates
    // it does throw, as the check below shows.
    FileManager::createDirectoryAtPath(nested, true); // an existing folder is fine
    bool isDir = false;
    EXPECT_TRUE(FileManager::fileExistsAtPath(nested, &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_THROW(FileManager::createDirectoryAtPath(nested, false), Error);

    QFile file(nested + "/a.m4a");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    EXPECT_EQ(FileManager::fileSizeAtPath(file.fileName()), 5);
    // A missing file gives an empty optional, not a size of 0.
    EXPECT_FALSE(FileManager::fileSizeAtPath(dir.filePath("gone")).has_value());

    ASSERT_EQ(::symlink(nested.toUtf8().constData(), dir.filePath("link").toUtf8().constData()), 0);
    // isSameFile compares what the paths reach: a path through the link and one through ".." both
    // match the file, and its folder does not.
    EXPECT_TRUE(FileManager::isSameFile(dir.filePath("link/a.m4a"), file.fileName()));
    EXPECT_TRUE(FileManager::isSameFile(dir.filePath("Music/../Music/Lyre/a.m4a"), file.fileName()));
    EXPECT_FALSE(FileManager::isSameFile(dir.filePath("Music"), file.fileName()));

    FileManager::removeItemAtPath(file.fileName());
    EXPECT_FALSE(FileManager::fileExistsAtPath(file.fileName()));
    // Removing a path that is already gone throws.
    EXPECT_THROW(FileManager::removeItemAtPath(file.fileName()), Error);

    // A file where a folder must go fails with the system's reason.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The existing file "blocker" stands where a folder must be created, so the create throws even
    // with intermediates allowed.
    EXPECT_THROW(FileManager::createDirectoryAtPath(dir.filePath("blocker/sub"), true), Error);
}

TEST(UserDatabase, HomeComesFromTheUserDatabaseNotTheEnvironment)
{
    // Clearing the override makes the real lookup run. HOME is pointed elsewhere and restored
    // before any check, so a failed check can't leave it changed.
    UserDatabase::setHomeDirectoryForTesting({});
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/definitely/not/home");
    const QString home = UserDatabase::homeDirectory();
    qputenv("HOME", saved);
    EXPECT_NE(home, "/definitely/not/home");
    EXPECT_FALSE(home.isEmpty());
    // Once set, the override is what homeDirectory returns.
    UserDatabase::setHomeDirectoryForTesting("/tmp/test-home");
    EXPECT_EQ(UserDatabase::homeDirectory(), "/tmp/test-home");
}

TEST(Strings, LocalizedFallsBackToTheKeyAndByteCountsAreDecimal)
{
    EXPECT_EQ(localized("No audio track found"), "No audio track found");
    struct Case {
        std::int64_t bytes;
        ByteCountStyle style;
        const char* text;
    };
    // Decimal and File divide by 1000 (128499 gives "128 kB", 2250000000 gives "2.25 GB"). Binary
    // and Memory divide by 1024 (131072 = 128 × 1024 gives "128 KiB", 1572864 = 1.5 × 1048576
    // gives "1.5 MiB").
    const Case cases[] = {
        {128000, ByteCountStyle::Decimal, "128 kB"},   {128499, ByteCountStyle::File, "128 kB"},
        {1500000, ByteCountStyle::File, "1.5 MB"},     {1000000, ByteCountStyle::Decimal, "1 MB"},
        {2250000000, ByteCountStyle::File, "2.25 GB"}, {2000000000, ByteCountStyle::File, "2 GB"},
        {131072, ByteCountStyle::Binary, "128 KiB"},   {1572864, ByteCountStyle::Memory, "1.5 MiB"},
    };
    const QLocale before;
    // A fixed US English locale makes the decimal separator "."; the earlier default is restored
    // afterwards.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases)
        EXPECT_EQ(formattedByteCount(c.bytes, c.style), c.text) << c.bytes;
    QLocale::setDefault(before);
}

TEST(MainQueue, RunsBlocksOnTheMainThreadInTheOrderPostedAndAfterADelay)
{
    std::vector<int> order;
    // All 100 blocks are posted from a thread other than main; each must run on the main thread,
    // and in the order posted.
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            MainQueue::async([&order, i] {
                EXPECT_TRUE(MainQueue::isMainThread());
                order.push_back(i);
            });
    });
    poster.join();
    bool delayed = false;
    QElapsedTimer clock;
    clock.start();
    qint64 delayedAt = 0;
    // The block is asked to run after 0.05 s; the check of at least 45 ms leaves 5 ms of timer
    // slack.
    MainQueue::after(0.05, [&] {
        delayed = true;
        delayedAt = clock.elapsed();
    });
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 100 && delayed; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_GE(delayedAt, 45);
}

TEST(MainQueue, ABlockThatRanIsDestroyedWithWhatItHoldsOnTheMainThread)
{
    // What a block holds may be the last reference to an object that must end
    // on the main thread (an exporter, whose queue can't be joined by its own worker).
    struct Guard {
        // Counts Guard destructions that happen away from the main thread.
        std::atomic<int>* offMain;
        ~Guard()
        {
            if (!MainQueue::isMainThread())
                ++*offMain;
        }
    };
    // Each block holds the only shared_ptr to its Guard, so the Guard is destroyed with the block
    // after it runs. offMain staying 0 shows that every destruction happened on the main thread.
    constexpr int blocks = 2000;
    std::atomic<int> offMain{0};
    std::atomic<int> ran{0};
    std::thread poster([&] {
        for (int i = 0; i < blocks; ++i)
            MainQueue::async([guard = std::make_shared<Guard>(&offMain), &ran] { ++ran; });
    });
    ASSERT_TRUE(test::spinUntil([&] { return ran == blocks; }));
    poster.join();
    EXPECT_EQ(offMain, 0);
}
