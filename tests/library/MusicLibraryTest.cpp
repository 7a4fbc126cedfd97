/*
 * Each test opens the library as a script would, through a ScriptingApplication found by its
 * bundle identifier, and checks what comes back through its sources, playlists and tracks, while
 * the fixture gives every test its own library folder and home folder. Where the scripting objects
 * can't show a result, the test opens the library's SQLite index itself to count rows, or uses
 * alter to put in rows that add would never write. library() opens the test's own connection on
 * first use, so alter and the direct queries work on the same index the application uses.
 */
#include "LibraryFixture.h"

#include <QFileInfo>
#include <QUrl>
#include <thread>

using namespace lyre;
using lyre::test::LibraryFixture;

namespace {

// A helper that returns a value can't use ASSERT, so a missing application only marks the test
// failed; each call makes a new application object.
std::shared_ptr<ScriptingApplication> application()
{
    auto app = ScriptingApplication::withBundleIdentifier(QStringLiteral("com.apple.iTunes"));
    EXPECT_TRUE(app);
    return app;
}

// Answers an empty string for a null track or for a location that is not a URL, so a failed add
// compares unequal to any expected path without a separate check.
QString locationPath(const std::shared_ptr<ScriptingTrack>& track)
{
    const QVariant location = track ? track->location() : QVariant();
    return location.typeId() == QMetaType::QUrl ? location.toUrl().toLocalFile() : QString();
}

// The first source and its first playlist are, in a new library, the library source and its Music
// playlist; the ids come back in playlist order.
std::vector<qint64> musicTrackIds(MusicLibrary& library)
{
    const qint64 source = library.sourceIds().at(0);
    return library.trackIds(library.playlistIds(source).at(0));
}

} // namespace

using MusicLibraryTest = LibraryFixture;

TEST_F(MusicLibraryTest, ANewLibraryHasOneLibrarySourceWithAMusicPlaylistAndKeepsThemWhenOpenedAgain)
{
    // The second pass reopens what the first made, so the source and playlist must be found again,
    // not made a second time.
    for (int opening = 0; opening < 2; ++opening) {
        const auto app = application();
        const auto sources = app->sources().get();
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0]->kind(), fourCharCode("kLib"));
        // The kind is checked both through fourCharCode and as a plain number, so the two must
        // agree.
        EXPECT_EQ(sources[0]->kind(), 0x6B4C6962u);
        EXPECT_EQ(sources[0]->name(), "Library");
        const auto playlists = sources[0]->playlists().get();
        ASSERT_EQ(playlists.size(), 1u);
        EXPECT_EQ(playlists[0]->specialKind(), 0x6B53705Au);
        EXPECT_EQ(playlists[0]->name(), "Music");
        EXPECT_TRUE(playlists[0]->tracks().get().empty());
    }
    EXPECT_TRUE(QFileInfo::exists(libraryFolder() + "/Library.sqlite"));
}

TEST_F(MusicLibraryTest, LibrariesOpenedAtOnceForTheFirstTimeMakeOneLibrary)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([this] { EXPECT_NO_THROW(MusicLibrary::open(libraryFolder())); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(library().sourceIds().size(), 1u);
    EXPECT_EQ(library().playlistIds(library().sourceIds().at(0)).size(), 1u);
}

TEST_F(MusicLibraryTest, AddingRefersToTheFileItselfByDefault)
{
    const QString file = writeFile("exports/Song.m4a", "audio");
    // "linked" is a symbolic link to the exports folder, so "linked/./Song.m4a" is another
    // spelling of the same file.
    QFile::link(path("exports"), path("linked"));

    const auto app = application();
    const auto first = app->add({Url::fileURLWithPath(file)}, nullptr);
    const auto second = app->add({Url::fileURLWithPath(path("linked/./Song.m4a"))}, app->sources().get().at(0));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(locationPath(first), file);
    EXPECT_EQ(locationPath(second), file) << "the library refers to the file, not to a spelling of it";
    EXPECT_EQ(first->name(), "Song");
    // With copying off, adding creates no media folder.
    EXPECT_FALSE(QFileInfo::exists(MusicLibrary::mediaFolder()));
    EXPECT_EQ(musicTrackIds(library()), (std::vector<qint64>{first->databaseID(), second->databaseID()}));
}

TEST_F(MusicLibraryTest, CopyingTakesAFreeNameInTheMediaFolderAndNeverReplacesAFile)
{
    library().setCopiesFilesToMediaFolder(true);
    // A fresh open sees the setting, so it is kept in the library, not in the connection.
    EXPECT_TRUE(MusicLibrary::open(libraryFolder())->copiesFilesToMediaFolder());
    const QString media = MusicLibrary::mediaFolder();
    // The plain name is already taken in the media folder, so copies are numbered: the first takes
    // "Song 1.m4a", the next "Song 2.m4a".
    const QString taken = writeFile("home/Music/Lyre Library/Media/Song.m4a", "someone else's");
    const QString file = writeFile("exports/Song.m4a", "audio");

    const auto app = application();
    const auto first = app->add({Url::fileURLWithPath(file)}, nullptr);
    const auto second = app->add({Url::fileURLWithPath(file)}, nullptr);
    EXPECT_EQ(locationPath(first), media + "/Song 1.m4a");
    EXPECT_EQ(locationPath(second), media + "/Song 2.m4a");
    EXPECT_EQ(contents(media + "/Song 1.m4a"), "audio");
    EXPECT_EQ(contents(taken), "someone else's");
    EXPECT_EQ(contents(file), "audio") << "the library leaves the original to its owner";

    // A file that is already the library's own is not copied again.
    const auto again = app->add({Url::fileURLWithPath(media + "/Song 1.m4a")}, nullptr);
    EXPECT_EQ(locationPath(again), media + "/Song 1.m4a");
    EXPECT_FALSE(QFileInfo::exists(media + "/Song 3.m4a"));
}

TEST_F(MusicLibraryTest, AddAnswersNoTrackWhenThereIsNothingToAddOrNoWhereToPutIt)
{
    const QString file = writeFile("exports/Song.m4a", "audio");
    QDir().mkpath(path("exports/folder.m4a"));
    struct Case {
        const char* name;
        QString path;
        bool withoutLibrarySource;
        const char* reason; // in the application's last error
    };
    // The last case deletes the library source for good, so it must stay last: the earlier cases
    // need the source.
    const Case cases[] = {
        {"missing file", path("exports/Missing.m4a"), false, "No such file or directory"},
        {"folder", path("exports/folder.m4a"), false, "is not a file"},
        {"no library source", file, true, "no library source"},
    };
    for (const Case& c : cases) {
        if (c.withoutLibrarySource)
            alter("DELETE FROM sources WHERE kind = ?", {MusicLibrary::LibrarySourceKind});
        const auto app = application();
        EXPECT_FALSE(app->add({Url::fileURLWithPath(c.path)}, nullptr)) << c.name;
        ASSERT_TRUE(app->lastError()) << c.name;
        EXPECT_TRUE(app->lastError()->recoverySuggestion().contains(c.reason)) << app->lastError()->description().toStdString();
    }
    // No case may leave a row behind, whatever the application answered.
    auto db = sqlite::Database::open(library().databasePath());
    auto count = db.prepare("SELECT COUNT(*) FROM tracks");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 0);
}

TEST_F(MusicLibraryTest, AFailedCopyAddsNoTrack)
{
    library().setCopiesFilesToMediaFolder(true);
    // A regular file stands where the media folder goes, so the copy can't be made.
    writeFile("home/Music/Lyre Library/Media", "a file where the media folder should be");
    const QString file = writeFile("exports/Song.m4a", "audio");
    EXPECT_FALSE(application()->add({Url::fileURLWithPath(file)}, nullptr));
    EXPECT_TRUE(musicTrackIds(library()).empty());
    EXPECT_EQ(contents(file), "audio");
}

TEST_F(MusicLibraryTest, ALocationIsAFileUrlTextOfAnotherKindOrNothing)
{
    const qint64 source = library().sourceIds().at(0);
    alter("INSERT INTO tracks(id, source_id, name, location) VALUES(1, ?, 'stream', 'http://radio.example/live')", {source});
    alter("INSERT INTO tracks(id, source_id, name, location) VALUES(2, ?, 'lost', NULL)", {source});
    alter("INSERT INTO tracks(id, source_id, name, location) VALUES(3, ?, 'file', ?)",
          {source, QUrl::fromLocalFile("/music/a b.m4a").toString(QUrl::FullyEncoded)});

    EXPECT_EQ(library().trackLocation(1), QVariant(QStringLiteral("http://radio.example/live")));
    EXPECT_FALSE(library().trackLocation(2).isValid());
    EXPECT_EQ(library().trackLocation(3), QVariant(QUrl::fromLocalFile("/music/a b.m4a")));
    EXPECT_FALSE(library().trackLocation(4).isValid()) << "no such track";
}

TEST_F(MusicLibraryTest, PredicatesKeepTheObjectsWhosePropertyEqualsTheArgument)
{
    // With these two rows there are three sources, two of them of the library kind.
    alter("INSERT INTO sources(name, kind) VALUES('Phone', ?)", {fourCharCode("kDev")});
    alter("INSERT INTO sources(name, kind) VALUES('Second library', ?)", {MusicLibrary::LibrarySourceKind});
    const auto sources = application()->sources().get();
    ASSERT_EQ(sources.size(), 3u);

    const auto libraries = filteredArrayUsingPredicate(sources, ScriptingPredicate::withFormat("kind == %i", MusicLibrary::LibrarySourceKind));
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(libraries[0]->name(), "Library");
    EXPECT_EQ(libraries[1]->name(), "Second library");
    EXPECT_TRUE(filteredArrayUsingPredicate(sources, ScriptingPredicate::withFormat("specialKind == %i", MusicLibrary::LibrarySourceKind)).empty())
        << "a source has no special kind";
    // Only == is accepted, and a format that doesn't use its argument is refused.
    EXPECT_THROW(ScriptingPredicate::withFormat("kind > %i", 1), Error);
    EXPECT_THROW(ScriptingPredicate::withFormat("kind == 5", 1), Error);
}

TEST_F(MusicLibraryTest, RevealAndActivateGoToTheWorkspace)
{
    const QString file = writeFile("exports/Song.m4a", "audio");
    const auto app = application();
    const auto track = app->add({Url::fileURLWithPath(file)}, nullptr);
    ASSERT_TRUE(track);
    app->activate();
    track->reveal();
    // The workspace records calls in order, so activate must come before reveal.
    const auto events = workspace_->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].what, "activate");
    EXPECT_EQ(events[1].what, "reveal");
    EXPECT_EQ(events[1].databaseID, track->databaseID());
    EXPECT_EQ(events[1].path, file);
}

TEST_F(MusicLibraryTest, OnlyTheMusicLibraryAnswersItsIdentifier)
{
    // A fresh application object carries no error from the refused lookup.
    EXPECT_FALSE(ScriptingApplication::withBundleIdentifier("com.example.Other"));
    EXPECT_FALSE(application()->lastError());
}

TEST_F(MusicLibraryTest, ALibraryThatCantBeOpenedAnswersNothingAndSaysWhy)
{
    // A regular file where the library folder goes keeps the library from opening; sources answer
    // empty and add fails too.
    writeFile("Library", "a file where the library's folder should be");
    const auto app = application();
    EXPECT_TRUE(app->sources().get().empty());
    ASSERT_TRUE(app->lastError());
    EXPECT_TRUE(app->lastError()->recoverySuggestion().startsWith("Couldn't open the music library in “" + libraryFolder()))
        << app->lastError()->description().toStdString();
    EXPECT_FALSE(app->add({Url::fileURLWithPath(writeFile("exports/Song.m4a", "audio"))}, nullptr));
}

TEST_F(MusicLibraryTest, AnExchangeThatSucceedsClearsTheLastError)
{
    const auto app = application();
    EXPECT_FALSE(app->add({Url::fileURLWithPath(path("exports/Missing.m4a"))}, nullptr));
    // The failed add sets the error; the next call that succeeds clears it.
    EXPECT_TRUE(app->lastError());
    EXPECT_EQ(app->sources().get().size(), 1u);
    EXPECT_FALSE(app->lastError());
}

TEST_F(MusicLibraryTest, WithNoTimeoutAnAddToALockedLibraryAnswersNothingAndLeavesNoCopy)
{
    library().setCopiesFilesToMediaFolder(true);
    const QString file = writeFile("exports/Song.m4a", "audio");
    const auto app = application();
    auto other = sqlite::Database::open(library().databasePath());
    // Another connection holds the index exclusively; with a timeout of 0 the add gives up at once
    // instead of waiting.
    other.execute("BEGIN EXCLUSIVE");
    app->setTimeout(0);
    EXPECT_EQ(app->timeout(), 0);
    EXPECT_FALSE(app->add({Url::fileURLWithPath(file)}, nullptr));
    EXPECT_TRUE(QDir(MusicLibrary::mediaFolder()).isEmpty()) << "the copy of a track that wasn't added";
    other.execute("ROLLBACK");
    // After the lock is released the plain name is free, because the failed add left no copy to
    // claim it.
    EXPECT_EQ(locationPath(app->add({Url::fileURLWithPath(file)}, nullptr)), MusicLibrary::mediaFolder() + "/Song.m4a");
}
