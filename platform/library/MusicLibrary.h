#pragma once
// The music library itself: an SQLite index of sources, their playlists and
// tracks, kept in a folder of its own, with a media folder for the files it
// copies. A new library holds one library source with a Music playlist.
//
// Threads: one MusicLibrary is one connection; it may be used from any thread,
// one call at a time per statement (SQLite serializes the connection). Several
// connections, also of other processes, share the library through SQLite's locks.

#include "Sqlite.h"
#include "core/FourCharCode.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lyre {

class MusicLibrary {
public:
    static constexpr FourCharCode LibrarySourceKind = fourCharCode("kLib");
    static constexpr FourCharCode MusicPlaylistKind = fourCharCode("kSpZ");
    // How long a statement waits at most for another client's lock on the
    // index before it fails. A few seconds: the caller waits meanwhile (the
    // main thread, for an add), and no client holds the lock for longer than
    // one short write.
    static constexpr int LongestLockWaitMs = 3000;

    // "Lyre/Library" in the user's XDG data folder, unless tests moved it.
    static QString location();
    // An empty path puts the user's own back.
    static void setLocationForTesting(const QString& folder);
    // "Music/Lyre Library/Media" in the user's home folder: where copies go.
    static QString mediaFolder();

    // Opens the library in the folder, creating folder and index as needed.
    // Throws Error, saying why, when the index can't be opened or read.
    static std::unique_ptr<MusicLibrary> open(const QString& folder);

    QString folder() const { return folder_; }
    QString databasePath() const;

    // Up to LongestLockWaitMs; none at all for 0 or less.
    void setBusyTimeout(int milliseconds);

    // Whether an added file is copied into the media folder (else the library
    // refers to it where it is). Kept in the folder's "settings.ini".
    bool copiesFilesToMediaFolder() const;
    void setCopiesFilesToMediaFolder(bool copies);

    struct Source {
        qint64 id;
        QString name;
        FourCharCode kind;
    };
    struct Playlist {
        qint64 id;
        QString name;
        FourCharCode specialKind;
    };

    // In the library's order; empty for an unknown source or playlist.
    std::vector<qint64> sourceIds();
    std::vector<qint64> playlistIds(qint64 sourceId);
    std::vector<qint64> trackIds(qint64 playlistId);

    std::optional<Source> source(qint64 id);
    std::optional<Playlist> playlist(qint64 id);
    std::optional<QString> trackName(qint64 id);
    // A QUrl for a file location, the stored text for a location of another
    // kind, an invalid QVariant for a track without one (or no such track).
    QVariant trackLocation(qint64 id);

    // Adds a regular file to the destination source, the first library source
    // when none is given, and to that source's Music playlist when it has one;
    // answers the new track. A copy never replaces a file of the media folder:
    // it takes a free name there. A file already inside the media folder is
    // referred to, not copied again. Throws Error, saying why, when the file
    // is no regular file, there is no such source, or the file or the index
    // can't be written; nothing is added then, and no copy is left.
    qint64 add(const QString& path, std::optional<qint64> destinationSource = std::nullopt);

private:
    struct Key {
        explicit Key() = default;
    };

public:
    // Through open() only.
    MusicLibrary(Key, QString folder, sqlite::Database db) : folder_(std::move(folder)), db_(std::move(db)) {}

private:
    void createIfNew();
    qint64 destinationFor(std::optional<qint64> requested);
    QString placeFile(const QString& path) const;
    qint64 insertTrack(qint64 sourceId, const QString& path);

    QString folder_;
    sqlite::Database db_;
};

} // namespace lyre
