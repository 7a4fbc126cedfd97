/*
 * Keeps the music library's index in an SQLite file inside the library folder and its copy setting
 * in that folder's settings.ini. open() makes the folder, sets up the connection and calls
 * createIfNew(), which writes the schema with one library source and its Music playlist on first
 * use. Readers turn single rows into optional records and id lists through integerAnswer() and
 * ids(). add() checks the file, picks the destination source, places the file (as it is, or as a
 * copy in the media folder) and then inserts the track, removing a fresh copy when the insert
 * fails.
 */
#include "MusicLibrary.h"

#include "MediaCopy.h"
#include "core/FileManager.h"
#include "core/Url.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace lyre {

namespace {

constexpr int SchemaVersion = 1;
const QString CopySettingKey = QStringLiteral("library/copyFilesToMediaFolder");

std::mutex locationMutex;
// An empty value means no test folder is set, so location() falls back to the user's data folder.
QString testLocation; // guarded by locationMutex

const char* const Schema = R"sql(
CREATE TABLE sources(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    kind INTEGER NOT NULL);
CREATE TABLE playlists(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    special_kind INTEGER NOT NULL DEFAULT 0);
CREATE TABLE tracks(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    location TEXT);
CREATE TABLE playlist_tracks(
    playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
    position INTEGER NOT NULL);
CREATE INDEX playlist_tracks_order ON playlist_tracks(playlist_id, position);
)sql";

// The first column of the first row; the statement ends here, before any commit.
std::optional<qint64> integerAnswer(sqlite::Statement statement)
{
    if (!statement.step())
        return std::nullopt;
    // Reached only when step() found a row, so the column read is valid; no row answers nullopt
    // rather than 0.
    return statement.integer(0);
}

std::vector<qint64> ids(sqlite::Statement statement)
{
    std::vector<qint64> result;
    // Collects column 0 of every row in the statement's own ORDER BY; no rows gives an empty
    // vector.
    while (statement.step())
        result.push_back(statement.integer(0));
    return result;
}

bool isInside(const QString& path, const QString& folder)
{
    // canonicalFilePath() is empty for a folder that does not exist, and then nothing counts as
    // inside it.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The appended '/' keeps a sibling with a longer name out: with folder "/m/Media",
    // "/m/Media2/a.mp3" fails the test and "/m/Media/a.mp3" passes it.
    return !canonicalFolder.isEmpty() && QFileInfo(path).canonicalFilePath().startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

QString MusicLibrary::location()
{
    {
        // The lock covers only the read of testLocation; the default path needs no shared state.
        std::scoped_lock lock(locationMutex);
        if (!testLocation.isEmpty())
            return testLocation;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lyre/Library");
}

void MusicLibrary::setLocationForTesting(const QString& folder)
{
    std::scoped_lock lock(locationMutex);
    testLocation = folder;
}

QString MusicLibrary::mediaFolder()
{
    return UserDatabase::homeDirectory() + QStringLiteral("/Music/Lyre Library/Media");
}

std::unique_ptr<MusicLibrary> MusicLibrary::open(const QString& folder)
{
    try {
        // The folder must exist before SQLite can create Library.sqlite in it.
        FileManager::createDirectoryAtPath(folder, true);
        auto library = std::make_unique<MusicLibrary>(Key(), folder, sqlite::Database::open(folder + QStringLiteral("/Library.sqlite")));
        // Set before useWriteAheadLog(), which spends this same timeout retrying the journal
        // switch; without it the switch would get one try.
        library->setBusyTimeout(LongestLockWaitMs);
        // SQLite leaves foreign keys off per connection, and the schema's ON DELETE CASCADE
        // clauses act only with them on.
        library->db_.execute("PRAGMA foreign_keys = ON");
        library->db_.useWriteAheadLog();
        library->createIfNew();
        return library;
    } catch (const Error& error) {
        // Every failure while opening is rethrown with the folder named, keeping SQLite's own
        // reason.
        throw Error::make(QStringLiteral("Couldn't open the music library in “%1”: %2").arg(folder, error.recoverySuggestion()));
    }
}

void MusicLibrary::setBusyTimeout(int milliseconds)
{
    // Keeps the wait within the library's limit: -5 becomes 0 (no waiting) and 10000 becomes 3000.
    db_.setBusyTimeout(std::clamp(milliseconds, 0, LongestLockWaitMs));
}

QString MusicLibrary::databasePath() const
{
    return folder_ + QStringLiteral("/Library.sqlite");
}

// Inside one write transaction, so that two first openings make one library.
// A library that exists is only read, so that it opens while another client
// is writing to it.
void MusicLibrary::createIfNew()
{
    // A fresh database reports user_version 0; nullopt also counts as not created.
    const auto isCreated = [this] { return integerAnswer(db_.prepare("PRAGMA user_version")).value_or(0) != 0; };
    // The first check needs no write lock, so an existing library opens while another client holds
    // one.
    if (isCreated())
        return;
    sqlite::Database::Transaction transaction(db_);
    // Checked again under the write lock: another connection may have created the schema between
    // the first check and BEGIN IMMEDIATE.
    if (isCreated())
        return;
    db_.execute(Schema);
    db_.prepare("INSERT INTO sources(name, kind) VALUES(?, ?)").bind({QStringLiteral("Library"), LibrarySourceKind}).run();
    // The new source's id, needed as the Music playlist's source_id.
    const qint64 source = db_.lastInsertRowId();
    db_.prepare("INSERT INTO playlists(source_id, name, special_kind) VALUES(?, ?, ?)")
        .bind({source, QStringLiteral("Music"), MusicPlaylistKind})
        .run();
    // PRAGMA takes no parameters; the version is our own constant.
    db_.execute(QByteArray("PRAGMA user_version = " + QByteArray::number(SchemaVersion)).constData());
    // Until this commit, a failure anywhere above rolls back the schema, the rows and the version
    // together.
    transaction.commit();
}

bool MusicLibrary::copiesFilesToMediaFolder() const
{
    const QSettings settings(folder_ + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    // A missing file or key reads as false, so a new library refers to files where they are.
    return settings.value(CopySettingKey, false).toBool();
}

void MusicLibrary::setCopiesFilesToMediaFolder(bool copies)
{
    QSettings settings(folder_ + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    settings.setValue(CopySettingKey, copies);
    // sync() writes the file now, so status() reports a write failure here instead of it being
    // lost later.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error::make(QStringLiteral("Couldn't write the library's settings in “%1”").arg(folder_));
}

std::vector<qint64> MusicLibrary::sourceIds()
{
    return ids(db_.prepare("SELECT id FROM sources ORDER BY id"));
}

std::vector<qint64> MusicLibrary::playlistIds(qint64 sourceId)
{
    auto statement = db_.prepare("SELECT id FROM playlists WHERE source_id = ? ORDER BY id");
    statement.bind({sourceId});
    return ids(std::move(statement));
}

std::vector<qint64> MusicLibrary::trackIds(qint64 playlistId)
{
    // Tracks are ordered by position, and tracks with the same position keep their insertion order
    // through rowid.
    auto statement = db_.prepare("SELECT track_id FROM playlist_tracks WHERE playlist_id = ? ORDER BY position, rowid");
    statement.bind({playlistId});
    return ids(std::move(statement));
}

std::optional<MusicLibrary::Source> MusicLibrary::source(qint64 id)
{
    auto statement = db_.prepare("SELECT name, kind FROM sources WHERE id = ?");
    if (!statement.bind({id}).step())
        return std::nullopt;
    // The kind is stored as an integer and converted back to a FourCharCode.
    return Source{id, statement.value(0).toString(), FourCharCode(statement.integer(1))};
}

std::optional<MusicLibrary::Playlist> MusicLibrary::playlist(qint64 id)
{
    auto statement = db_.prepare("SELECT name, special_kind FROM playlists WHERE id = ?");
    if (!statement.bind({id}).step())
        return std::nullopt;
    return Playlist{id, statement.value(0).toString(), FourCharCode(statement.integer(1))};
}

std::optional<QString> MusicLibrary::trackName(qint64 id)
{
    auto statement = db_.prepare("SELECT name FROM tracks WHERE id = ?");
    if (!statement.bind({id}).step())
        return std::nullopt;
    return statement.value(0).toString();
}

QVariant MusicLibrary::trackLocation(qint64 id)
{
    auto statement = db_.prepare("SELECT location FROM tracks WHERE id = ?");
    if (!statement.bind({id}).step())
        return {};
    const QVariant stored = statement.value(0);
    // A NULL location comes back from value() as an invalid QVariant, the same answer as a missing
    // track.
    if (!stored.isValid())
        return {};
    // Strict parsing, so a stored text that is not a well-formed URL is answered as plain text
    // below.
    const QUrl url(stored.toString(), QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile())
        return url;
    return stored.toString();
}

qint64 MusicLibrary::add(const QString& path, std::optional<qint64> destinationSource)
{
    const QFileInfo file(path);
    // Checked first, so a missing path fails with ENOENT before any source lookup or copy.
    if (!file.exists())
        throw posixError(ENOENT, QStringLiteral("“%1”").arg(path));
    if (!file.isFile())
        throw Error::make(QStringLiteral("“%1” is not a file").arg(path));
    // The source is resolved before placing the file, so an unknown source never leaves a copy
    // behind.
    const qint64 source = destinationFor(destinationSource);
    const QString placed = placeFile(path);
    try {
        return insertTrack(source, placed);
    } catch (const Error&) {
        // placed equals the canonical original when no copy was made, and that file must not be
        // deleted.
        if (placed != QFileInfo(path).canonicalFilePath())
            ::unlink(placed.toUtf8().constData()); // the copy would belong to no track
        throw;
    }
}

qint64 MusicLibrary::destinationFor(std::optional<qint64> requested)
{
    // A requested source must exist; source() answers nullopt for an unknown id.
    if (requested && source(*requested))
        return *requested;
    if (requested)
        throw Error::make(QStringLiteral("The library has no source %1").arg(*requested));
    // Without a request, the lowest-id source of the library kind is used.
    auto statement = db_.prepare("SELECT id FROM sources WHERE kind = ? ORDER BY id LIMIT 1");
    if (const auto library = integerAnswer(std::move(statement.bind({LibrarySourceKind}))))
        return *library;
    throw Error::make(QStringLiteral("The library has no library source to add to"));
}

// Where the track's file will live: the file itself, or a copy of it.
QString MusicLibrary::placeFile(const QString& path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A file already inside the media folder is referred to in place instead of being copied into
    // it again.
    if (!copiesFilesToMediaFolder() || isInside(canonical, mediaFolder()))
        return canonical;
    // Throws when the copy fails, before add() has anything to clean up.
    return copyFileWithFreeName(canonical, mediaFolder());
}

qint64 MusicLibrary::insertTrack(qint64 sourceId, const QString& path)
{
    // The track row and its playlist entry are committed together or not at all.
    sqlite::Database::Transaction transaction(db_);
    // The track is named after the file without its extension: "/a/Song.mp3" gives "Song".
    const QString name = Url::fileURLWithPath(path).deletingPathExtension().lastPathComponent();
    db_.prepare("INSERT INTO tracks(source_id, name, location) VALUES(?, ?, ?)")
        .bind({sourceId, name, QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)})
        .run();
    const qint64 track = db_.lastInsertRowId();
    auto music = db_.prepare("SELECT id FROM playlists WHERE source_id = ? AND special_kind = ? ORDER BY id LIMIT 1");
    // A source without a Music playlist still gets the track, just in no playlist.
    if (const auto playlist = integerAnswer(std::move(music.bind({sourceId, MusicPlaylistKind})))) {
        db_.prepare("INSERT INTO playlist_tracks(playlist_id, track_id, position) "
                    "VALUES(?1, ?2, (SELECT COALESCE(MAX(position), 0) + 1 FROM playlist_tracks WHERE playlist_id = ?1))")
            .bind({*playlist, track})
            .run();
    }
    transaction.commit();
    return track;
}

} // namespace lyre
