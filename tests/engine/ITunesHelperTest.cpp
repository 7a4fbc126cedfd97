/*
 * Tests iTunesHelper's shared instance, its adding of an export to the music library, and its
 * revealing of a library track, against the library that LibraryFixture provides and the workspace
 * events it records. Each add test writes exports/Song.m4a with a linked folder and a linked file
 * naming it, calls addURLToITunes, and checks the answer against the database's tracks, the media
 * folder and the export itself. Reveal tests count scripting connections before the call and wait
 * until the search has left the library before reading the workspace's events. Cases run in loops
 * over one fixture, calling resetLibrary where a case needs a fresh library.
 */
#include "LibraryFixture.h"
#include "iTunesHelper.h"

#include <QFileInfo>
#include <QUrl>
#include <set>
#include <thread>

using namespace lyre;
using lyre::test::LibraryFixture;

namespace {

// One way of naming the same export, with a label for failure messages; given is relative to the
// fixture's folder and goes through path().
struct Spelling {
    const char* name;
    const char* given; // how the export's path is spelt; the file is exports/Song.m4a
};
// All four spellings reach the one file: the path itself, a linked folder, a linked file, and "."
// and ".." components.
const Spelling spellings[] = {
    {"plain", "exports/Song.m4a"},
    {"through a linked folder", "linked/Song.m4a"},
    {"a link to the file", "exports/Link.m4a"},
    {"with a relative component", "exports/../exports/./Song.m4a"},
};

} // namespace

class ITunesHelperTest : public LibraryFixture {
protected:
    // exports/Song.m4a, with a linked folder and a linked file naming it too.
    QString writeExport()
    {
        // In a loop this rewrites the file each round; QFile::link does not overwrite, so on later
        // rounds the links from the first round stay, and its result is not checked.
        const QString file = writeFile("exports/Song.m4a", "exported audio");
        QFile::link(path("exports"), path("linked"));
        QFile::link(file, path("exports/Link.m4a"));
        return file;
    }
    qint64 trackCount()
    {
        // A connection of its own to the database file, so the count is what the file holds rather
        // than what the fixture's object says; -1 when the query yields no row.
        auto db = sqlite::Database::open(library().databasePath());
        auto count = db.prepare("SELECT COUNT(*) FROM tracks");
        return count.step() ? count.integer(0) : -1;
    }
    qint64 addTrack(const QString& file) { return library().add(file); }
    // Closes the test's connection and overwrites every page after the first:
    // the schema is still there, the tables are garbage.
    void damageTables()
    {
        const QString index = library().databasePath();
        library_.reset();
        QFile file(index);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The damage starts at offset 4096, taken as the page size; the file must be larger than
        // that, or there would be nothing after the first page to overwrite.
        constexpr qint64 pageSize = 4096;
        ASSERT_GT(file.size(), pageSize);
        file.seek(pageSize);
        // Every byte from 4096 to the end becomes 0xff; the first page, which in SQLite holds the
        // header and the schema table, stays readable.
        file.write(QByteArray(file.size() - pageSize, '\xff'));
    }
    // The add answers a reason (and no path) and leaves the export as it was,
    // with no copy of it in the library's media folder.
    void expectNotAddedAndKept(const QString& file, const char* reason)
    {
        // The reason is checked twice: a fixed prefix naming the file, then the case's own text
        // anywhere in it.
        const auto answer = iTunesHelper::sharedInstance().addURLToITunes(Url::fileURLWithPath(file));
        EXPECT_FALSE(answer.wasAdded());
        EXPECT_EQ(answer.copyPath, std::nullopt);
        EXPECT_TRUE(answer.failureReason.startsWith("Couldn't add “Song.m4a” to the music library: ")) << answer.failureReason.toStdString();
        EXPECT_TRUE(answer.failureReason.contains(QString::fromUtf8(reason))) << answer.failureReason.toStdString();
        EXPECT_EQ(contents(file), "exported audio");
        // An empty media folder shows that a failed add leaves no copy behind.
        EXPECT_TRUE(QDir(MusicLibrary::mediaFolder()).isEmpty()) << "a copy of a track that wasn't added";
    }
    // Reveals and waits until the search has left the library.
    void reveal(const QString& file)
    {
        // The count from before the call is what waitUntilLibraryIsLeft is given to tell this
        // reveal's connection from earlier ones.
        const auto made = ScriptingApplication::connectionsMade();
        iTunesHelper::sharedInstance().revealInMusic(Url::fileURLWithPath(file));
        ASSERT_TRUE(waitUntilLibraryIsLeft(made));
    }
};

// Eight threads ask at once; each writes only its own slot, so the vector needs no lock.
TEST_F(ITunesHelperTest, TheSharedInstanceIsOneObjectAlsoWhenThreadsAskTogether)
{
    std::vector<iTunesHelper*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &iTunesHelper::sharedInstance(); });
    for (auto& thread : threads)
        thread.join();
    // One distinct pointer among the eight means one object; the next line checks that a later
    // call on this thread gets that same object.
    EXPECT_EQ(std::set<iTunesHelper*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0], &iTunesHelper::sharedInstance());
}

// Without copying, each spelling adds a track of its own and the file stays where it is.
TEST_F(ITunesHelperTest, ALibraryThatKeepsTheFileWhereItIsAnswersNothingAndTheFileStays)
{
    for (const Spelling& s : spellings) {
        const QString file = writeExport();
        const auto answer = iTunesHelper::sharedInstance().addURLToITunes(Url::fileURLWithPath(path(s.given)));
        EXPECT_TRUE(answer.wasAdded()) << s.name;
        EXPECT_EQ(answer.copyPath, std::nullopt) << s.name;
        EXPECT_EQ(contents(file), "exported audio") << s.name;
    }
    // The count of four shows that a second add of the same file is not refused as a duplicate.
    EXPECT_EQ(trackCount(), qint64(std::size(spellings)));
}

// With copying, the first copy is Song.m4a and each later one takes the next free number: "Song
// 1.m4a", "Song 2.m4a", "Song 3.m4a" for i = 1, 2, 3.
TEST_F(ITunesHelperTest, ALibraryThatCopiesTheFileAnswersTheCopyAndTheExportIsDeleted)
{
    library().setCopiesFilesToMediaFolder(true);
    for (int i = 0; i < int(std::size(spellings)); ++i) {
        const Spelling& s = spellings[i];
        writeExport();
        const auto answer = iTunesHelper::sharedInstance().addURLToITunes(Url::fileURLWithPath(path(s.given)));
        const QString copy = MusicLibrary::mediaFolder() + (i == 0 ? QStringLiteral("/Song.m4a") : QStringLiteral("/Song %1.m4a").arg(i));
        EXPECT_TRUE(answer.wasAdded()) << s.name;
        EXPECT_EQ(answer.copyPath, std::optional<QString>(copy)) << s.name;
        EXPECT_EQ(contents(copy), "exported audio") << s.name;
        // QFileInfo::exists follows links, so for the linked spellings this checks that the file
        // behind them is gone; writeExport makes it again next round.
        EXPECT_FALSE(QFileInfo(path(s.given)).exists()) << s.name;
    }
}

// Each case breaks the library one way and expects the add to fail with SQLite's or the helper's
// own words, leaving the export untouched.
TEST_F(ITunesHelperTest, ALibraryThatCanTakeNothingSaysWhyAndTheExportStays)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* reason; // in the answer's reason
    };
    const Case cases[] = {
        {"no library source", [this] { alter("DELETE FROM sources"); }, "no library source"},
        {"no library folder to open",
         [this] {
             resetLibrary();
             // A plain file where the library's folder should be, so the folder cannot be opened.
             writeFile("Library", "a file where the library's folder should be");
         },
         "Couldn't open the music library"},
        {"an index that is no database",
         [this] {
             resetLibrary();
             // 8192 bytes of 'x', without SQLite's file header.
             writeFile("Library/Library.sqlite", QByteArray(8192, 'x'));
         },
         "file is not a database"},
        {"an index with damaged tables", [this] { damageTables(); }, "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copying is turned on before each case so that a copy in the media folder would show an
        // add that went ahead despite the failure.
        resetLibrary();
        library().setCopiesFilesToMediaFolder(true);
        c.arrange();
        expectNotAddedAndKept(writeExport(), c.reason);
    }
}

// An exclusive transaction on a second connection makes the helper's write fail with "database is
// locked"; after the rollback the same file is added and copied as Song.m4a, so the failed attempt
// took no name.
TEST_F(ITunesHelperTest, AnIndexLockedByAnotherClientAddsNothingSaysSoAndTheNextAddSucceeds)
{
    library().setCopiesFilesToMediaFolder(true);
    const QString file = writeExport();
    auto other = sqlite::Database::open(library().databasePath());
    other.execute("BEGIN EXCLUSIVE");
    expectNotAddedAndKept(file, "database is locked");

    other.execute("ROLLBACK");
    const auto answer = iTunesHelper::sharedInstance().addURLToITunes(Url::fileURLWithPath(file));
    EXPECT_TRUE(answer.wasAdded()) << answer.failureReason.toStdString();
    EXPECT_EQ(answer.copyPath, std::optional<QString>(MusicLibrary::mediaFolder() + "/Song.m4a"));
}

// Other.m4a is added first and the file twice, so revealing the file must pick the file's first
// track, neither the library's first track nor its later duplicate.
TEST_F(ITunesHelperTest, RevealActivatesTheLibraryAndShowsTheFirstTrackOfTheFileOnTheMainThread)
{
    const QString file = writeExport();
    const qint64 other = addTrack(writeFile("exports/Other.m4a", "other audio"));
    const qint64 first = addTrack(file);
    const qint64 second = addTrack(file);
    ASSERT_NE(first, second);

    reveal(file);
    const auto events = workspace_->events();
    // Two events in order: the library is activated, then the track is revealed, both on the main
    // thread.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].what, "activate");
    EXPECT_EQ(events[1].what, "reveal");
    EXPECT_EQ(events[1].databaseID, first);
    EXPECT_NE(events[1].databaseID, other);
    EXPECT_EQ(events[1].path, file);
    EXPECT_TRUE(events[0].onMainThread && events[1].onMainThread);
}

// Track 7 is put straight into the first playlist of the first source, with the location spelt
// through the linked folder and a "." component.
TEST_F(ITunesHelperTest, RevealStandardizesTheLibrarysPathButNotTheGivenOneAndFollowsNoLink)
{
    const QString file = writeExport();
    const qint64 source = library().sourceIds().at(0);
    const qint64 music = library().playlistIds(source).at(0);
    alter("INSERT INTO tracks(id, source_id, name, location) VALUES(7, ?, 'Song', ?)",
          {source, QUrl::fromLocalFile(path("linked/./Song.m4a")).toString()});
    alter("INSERT INTO playlist_tracks(playlist_id, track_id, position) VALUES(?, 7, 1)", {music});

    // The given path still holds "./", and it does not match the library's standardized location.
    reveal(path("linked/./Song.m4a"));
    EXPECT_TRUE(workspace_->events().empty()) << "the given spelling is compared as it is";
    // exports/Song.m4a is the same file, but the library's location is not resolved through its
    // link, so nothing matches.
    reveal(file);
    EXPECT_TRUE(workspace_->events().empty()) << "the library's link is not resolved";
    // Only the library location's standardized spelling matches; the events from the two earlier
    // reveals were none, so these two are this reveal's.
    reveal(path("linked/Song.m4a"));
    const auto events = workspace_->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].databaseID, 7);
}

// The home folder is reached through a link; the copy's path is reported in that linked spelling
// and the reveal finds the track under it.
TEST_F(ITunesHelperTest, ACopyMadeUnderAHomeFolderReachedThroughALinkIsRevealedInTheLibrary)
{
    QDir().mkpath(path("disk/home"));
    ASSERT_TRUE(QFile::link(path("disk/home"), path("home-link")));
    UserDatabase::setHomeDirectoryForTesting(path("home-link"));
    library().setCopiesFilesToMediaFolder(true);
    const QString file = writeFile("home-link/Music/Lyre/Song.m4a", "exported audio");

    const auto answer = iTunesHelper::sharedInstance().addURLToITunes(Url::fileURLWithPath(file));
    ASSERT_EQ(answer.copyPath, std::optional<QString>(path("home-link/Music/Lyre Library/Media/Song.m4a")));
    reveal(*answer.copyPath);
    const auto events = workspace_->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].what, "reveal");
    EXPECT_EQ(events[1].path, *answer.copyPath);
}

// Each case leaves no track of the file in the Music playlist of the library's source, so the
// reveal must not even activate the library.
TEST_F(ITunesHelperTest, RevealDoesNothingWhenNoTrackOfTheMusicPlaylistHasTheFile)
{
    struct Case {
        const char* name;
        std::function<void(const QString& file)> arrange;
    };
    const Case cases[] = {
        {"an empty library", [](const QString&) {}},
        {"no library source",
         [this](const QString& file) {
             addTrack(file);
             // Kind 0 on every source leaves none counted as the library's own.
             alter("UPDATE sources SET kind = 0");
         }},
        {"no Music playlist",
         [this](const QString& file) {
             addTrack(file);
             // Special kind 0 on every playlist leaves no Music playlist to search.
             alter("UPDATE playlists SET special_kind = 0");
         }},
        {"the track only in the library, not in its Music playlist",
         [this](const QString& file) {
             addTrack(file);
             alter("DELETE FROM playlist_tracks");
         }},
        {"tracks without a location or with one that is no URL",
         [this](const QString& file) {
             const qint64 withText = addTrack(file);
             const qint64 without = addTrack(file);
             // One location is a plain path instead of a URL, the other is NULL; neither may
             // match.
             alter("UPDATE tracks SET location = ? WHERE id = ?", {file, withText});
             alter("UPDATE tracks SET location = NULL WHERE id = ?", {without});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetLibrary();
        const QString file = writeExport();
        c.arrange(file);
        reveal(file);
        EXPECT_TRUE(workspace_->events().empty());
    }
}
