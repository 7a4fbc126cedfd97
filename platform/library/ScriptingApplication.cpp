/*
 * Exposes the music library to scripting clients through application, source, playlist and track
 * objects that hold only an id and a shared Connection. Each property read or command goes through
 * Connection::exchange(), which takes the connection's mutex, opens the library on first use and
 * catches Error so that it is printed, kept as the last error and answered with an empty value.
 * Element arrays keep a fetch function and run it on every get(), turning the current ids into new
 * objects on the same connection. Each application object made by withBundleIdentifier() has its
 * own Connection, and file-wide counters track how many exist.
 */
#include "ScriptingApplication.h"

#include "LibraryWorkspace.h"
#include "core/Strings.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <mutex>

namespace lyre {

namespace {
// Decremented in ~Connection, which runs once the application and every object and element array
// sharing it are released.
std::atomic<int> openConnections{0};
std::atomic<std::uint64_t> madeConnections{0};

// How long an exchange waits for another client's lock: the reply timeout,
// within what the library allows. Zero or less waits not at all.
int lockWaitMs(long ticks)
{
    // Ticks are 1/60 second: 60 ticks give 1000 ms; the default 3600 ticks give 60000 ms, clamped
    // to 3000; negative ticks give 0.
    return int(std::clamp<long long>(ticks * 1000LL / 60, 0, MusicLibrary::LongestLockWaitMs));
}
} // namespace

namespace scripting {

// One client's line to the library, opened by its first exchange. Exchanges
// take turns on it.
struct Connection {
    Connection()
    {
        // Both counters are atomic because connections are made and released on any thread.
        ++openConnections;
        ++madeConnections;
    }
    ~Connection() { --openConnections; }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one exchange; a failure is printed, kept as the last error and
    // answers the empty value.
    template <typename F>
    auto exchange(F&& f) -> decltype(f(std::declval<MusicLibrary&>()))
    {
        // Held for the whole exchange, so exchanges through one connection never overlap, and the
        // open and the busy timeout are set under it.
        std::scoped_lock lock(mutex);
        try {
            auto answer = f(openedLibrary());
            // Success clears the previous failure, so lastError() describes only the latest
            // exchange.
            lastError.reset();
            return answer;
        } catch (const Error& error) {
            printLine(QStringLiteral("Music library: %1").arg(error.description()));
            lastError = error;
            // The default value of the answer type: an empty QString, an invalid QVariant, an
            // empty vector or nullopt.
            return {};
        }
    }

    // Called locked. A library that can't be opened is not tried again: each
    // exchange fails at once with the same reason.
    MusicLibrary& openedLibrary()
    {
        if (!library && !openingError) {
            try {
                library = MusicLibrary::open(MusicLibrary::location());
                // The timeout set so far applies from the moment the library opens; setTimeout()
                // updates an open library directly.
                library->setBusyTimeout(lockWaitMs(timeoutTicks));
            } catch (const Error& error) {
                // Kept so that later exchanges rethrow it without trying to open again.
                openingError = error;
            }
        }
        if (openingError)
            throw *openingError;
        return *library;
    }

    std::mutex mutex;
    // --- guarded by mutex
    std::unique_ptr<MusicLibrary> library;
    std::optional<Error> openingError;
    std::optional<Error> lastError;
    // Kept even before the library opens, so a timeout set early still takes effect at opening.
    long timeoutTicks = ScriptingApplication::DefaultTimeoutTicks;
};

} // namespace scripting

using scripting::Connection;

namespace {
template <typename T>
std::vector<std::shared_ptr<T>> objectsFor(const std::shared_ptr<Connection>& connection, const std::vector<qint64>& ids)
{
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(ids.size());
    for (qint64 id : ids)
        objects.push_back(std::make_shared<T>(connection, id));
    return objects;
}

// One field of a source's or playlist's record, or the field's empty value
// when the record is gone.
template <typename Record, typename Value>
Value fieldOf(Connection& connection, std::optional<Record> (MusicLibrary::*read)(qint64), qint64 id,
              Value Record::*field)
{
    return connection.exchange([&](MusicLibrary& l) {
        const std::optional<Record> record = (l.*read)(id);
        // A missing record answers the field type's default value (an empty name or a zero kind)
        // without failing the exchange.
        return record ? (*record).*field : Value{};
    });
}
} // namespace

ScriptingPredicate ScriptingPredicate::withFormat(const QString& format, qint64 argument)
{
    // Accepts only one comparison of an alphanumeric key with an integer placeholder, such as "
    // databaseID == %i "; the key is captured and the placeholder takes the argument.
    static const QRegularExpression form(QStringLiteral(R"(^\s*([A-Za-z][A-Za-z0-9]*)\s*==\s*%[id]\s*$)"));
    const auto match = form.match(format);
    if (!match.hasMatch())
        throw Error::make(QStringLiteral("Unsupported predicate “%1”").arg(format));
    return ScriptingPredicate(match.captured(1), argument);
}

bool ScriptingPredicate::evaluateWithObject(const ScriptingObject& object) const
{
    const QVariant value = object.valueForKey(key_);
    bool isNumber = false;
    const qint64 number = value.toLongLong(&isNumber);
    // An invalid QVariant or a value that does not convert to an integer never matches.
    return isNumber && number == value_;
}

ScriptingTrack::ScriptingTrack(std::shared_ptr<Connection> connection, qint64 id)
    : connection_(std::move(connection)), id_(id)
{
}

QString ScriptingTrack::name() const
{
    return connection_->exchange([&](MusicLibrary& l) { return l.trackName(id_).value_or(QString()); });
}

QVariant ScriptingTrack::location() const
{
    return connection_->exchange([&](MusicLibrary& l) { return l.trackLocation(id_); });
}

void ScriptingTrack::reveal()
{
    const QVariant where = location();
    // A location that is not a file URL gives an empty path to revealTrack().
    const QString path = where.typeId() == QMetaType::QUrl ? where.toUrl().toLocalFile() : QString();
    LibraryWorkspace::shared()->revealTrack(id_, path);
}

QVariant ScriptingTrack::valueForKey(const QString& key) const
{
    if (key == QLatin1String("databaseID"))
        return id_;
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("location"))
        return location();
    return {};
}

ScriptingPlaylist::ScriptingPlaylist(std::shared_ptr<Connection> connection, qint64 id)
    : connection_(std::move(connection)), id_(id)
{
}

QString ScriptingPlaylist::name() const
{
    return fieldOf(*connection_, &MusicLibrary::playlist, id_, &MusicLibrary::Playlist::name);
}

FourCharCode ScriptingPlaylist::specialKind() const
{
    return fieldOf(*connection_, &MusicLibrary::playlist, id_, &MusicLibrary::Playlist::specialKind);
}

ScriptingElementArray<ScriptingTrack> ScriptingPlaylist::tracks() const
{
    // The connection and id are captured by value, so the array keeps the connection alive and
    // reads the current track list on each get().
    return ScriptingElementArray<ScriptingTrack>([connection = connection_, id = id_] {
        return objectsFor<ScriptingTrack>(connection, connection->exchange([&](MusicLibrary& l) { return l.trackIds(id); }));
    });
}

QVariant ScriptingPlaylist::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name"))
        return name();
    // Converted to a plain integer so that predicates can compare it.
    if (key == QLatin1String("specialKind"))
        return qint64(specialKind());
    return {};
}

ScriptingSource::ScriptingSource(std::shared_ptr<Connection> connection, qint64 id)
    : connection_(std::move(connection)), id_(id)
{
}

QString ScriptingSource::name() const
{
    return fieldOf(*connection_, &MusicLibrary::source, id_, &MusicLibrary::Source::name);
}

FourCharCode ScriptingSource::kind() const
{
    return fieldOf(*connection_, &MusicLibrary::source, id_, &MusicLibrary::Source::kind);
}

ScriptingElementArray<ScriptingPlaylist> ScriptingSource::playlists() const
{
    // Same as for tracks: each get() asks the library anew for the source's playlist ids.
    return ScriptingElementArray<ScriptingPlaylist>([connection = connection_, id = id_] {
        return objectsFor<ScriptingPlaylist>(connection,
                                             connection->exchange([&](MusicLibrary& l) { return l.playlistIds(id); }));
    });
}

QVariant ScriptingSource::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("kind"))
        return qint64(kind());
    return {};
}

std::shared_ptr<ScriptingApplication> ScriptingApplication::withBundleIdentifier(const QString& identifier)
{
    // Any other identifier answers null, so no connection is made for it.
    if (identifier != MusicLibraryIdentifier)
        return nullptr;
    // A new Connection per call, so separate application objects do not wait on each other's
    // mutex.
    return std::make_shared<ScriptingApplication>(std::make_shared<Connection>());
}

ScriptingApplication::ScriptingApplication(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection))
{
}

void ScriptingApplication::setTimeout(long ticks)
{
    std::scoped_lock lock(connection_->mutex);
    connection_->timeoutTicks = ticks;
    // A library not yet opened receives the timeout when openedLibrary() opens it.
    if (connection_->library)
        connection_->library->setBusyTimeout(lockWaitMs(ticks));
}

long ScriptingApplication::timeout() const
{
    std::scoped_lock lock(connection_->mutex);
    return connection_->timeoutTicks;
}

std::optional<Error> ScriptingApplication::lastError() const
{
    std::scoped_lock lock(connection_->mutex);
    return connection_->lastError;
}

ScriptingElementArray<ScriptingSource> ScriptingApplication::sources() const
{
    return ScriptingElementArray<ScriptingSource>([connection = connection_] {
        return objectsFor<ScriptingSource>(connection, connection->exchange([](MusicLibrary& l) { return l.sourceIds(); }));
    });
}

std::shared_ptr<ScriptingTrack> ScriptingApplication::add(const std::vector<Url>& files,
                                                          const std::shared_ptr<ScriptingSource>& to)
{
    std::optional<qint64> first;
    for (const Url& file : files) {
        const std::optional<qint64> track = connection_->exchange([&](MusicLibrary& l) {
            // Each file is its own exchange: a failed file is skipped with nullopt and the later
            // files are still added.
            return std::optional<qint64>(l.add(file.path(), to ? std::optional<qint64>(to->id()) : std::nullopt));
        });
        // Only a successful add fills first, so a failure on the first file lets a later success
        // become the answer.
        if (!first)
            first = track;
    }
    // Null when every file failed or the list was empty.
    return first ? std::make_shared<ScriptingTrack>(connection_, *first) : nullptr;
}

void ScriptingApplication::activate()
{
    LibraryWorkspace::shared()->activate();
}

int ScriptingApplication::connectionsOpen()
{
    return openConnections.load();
}

std::uint64_t ScriptingApplication::connectionsMade()
{
    return madeConnections.load();
}

} // namespace lyre
