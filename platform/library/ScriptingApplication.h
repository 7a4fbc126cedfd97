#pragma once
// The music library as a scriptable application: the application object for a
// bundle identifier, its sources, their playlists and the playlists' tracks,
// with the commands its clients send (add, reveal, activate). Every object is
// a reference into the library; each property read and each command is one
// exchange with it, answered from the library's index as it is at that moment.
// A failed exchange prints its reason, keeps it as the application's last
// error and answers nothing (null, empty).
//
// Threads: any. Exchanges through one application object and the objects it
// handed out take turns; several application objects work side by side.

#include "MusicLibrary.h"
#include "core/Url.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lyre {

class ScriptingObject {
public:
    virtual ~ScriptingObject() = default;
    // The property of that scripting name; an invalid QVariant for none.
    virtual QVariant valueForKey(const QString& key) const = 0;
};

// A test of one integer property, written "key == %i" with its argument.
class ScriptingPredicate {
public:
    // Throws Error for any other form.
    static ScriptingPredicate withFormat(const QString& format, qint64 argument);
    bool evaluateWithObject(const ScriptingObject& object) const;

private:
    ScriptingPredicate(QString key, qint64 value) : key_(std::move(key)), value_(value) {}
    QString key_;
    qint64 value_;
};

template <typename T>
std::vector<std::shared_ptr<T>> filteredArrayUsingPredicate(const std::vector<std::shared_ptr<T>>& objects,
                                                            const ScriptingPredicate& predicate)
{
    std::vector<std::shared_ptr<T>> kept;
    for (const auto& object : objects)
        if (object && predicate.evaluateWithObject(*object))
            kept.push_back(object);
    return kept;
}

// A reference to a list of elements; get() fetches the whole list in one exchange.
template <typename T>
class ScriptingElementArray {
public:
    using Fetch = std::function<std::vector<std::shared_ptr<T>>()>;
    explicit ScriptingElementArray(Fetch fetch) : fetch_(std::move(fetch)) {}
    std::vector<std::shared_ptr<T>> get() const { return fetch_(); }

private:
    Fetch fetch_;
};

namespace scripting {
struct Connection;
}

class ScriptingTrack final : public ScriptingObject {
public:
    ScriptingTrack(std::shared_ptr<scripting::Connection> connection, qint64 id);
    qint64 databaseID() const { return id_; }
    QString name() const;
    // A QUrl for a track whose file the library knows; the stored text for a
    // location that is no file; an invalid QVariant for a track without one.
    QVariant location() const;
    // Shows the track (its file selected in the file manager).
    void reveal();
    QVariant valueForKey(const QString& key) const override;

private:
    std::shared_ptr<scripting::Connection> connection_;
    qint64 id_;
};

class ScriptingPlaylist final : public ScriptingObject {
public:
    ScriptingPlaylist(std::shared_ptr<scripting::Connection> connection, qint64 id);
    QString name() const;
    // 0 for a playlist of the user's own.
    FourCharCode specialKind() const;
    ScriptingElementArray<ScriptingTrack> tracks() const;
    QVariant valueForKey(const QString& key) const override;

private:
    std::shared_ptr<scripting::Connection> connection_;
    qint64 id_;
};

class ScriptingSource final : public ScriptingObject {
public:
    ScriptingSource(std::shared_ptr<scripting::Connection> connection, qint64 id);
    qint64 id() const { return id_; }
    QString name() const;
    FourCharCode kind() const;
    ScriptingElementArray<ScriptingPlaylist> playlists() const;
    QVariant valueForKey(const QString& key) const override;

private:
    std::shared_ptr<scripting::Connection> connection_;
    qint64 id_;
};

class ScriptingApplication {
public:
    static inline const QString MusicLibraryIdentifier = QStringLiteral("com.apple.iTunes");
    // How long an exchange waits for the library unless told otherwise: a minute.
    static constexpr long DefaultTimeoutTicks = 60 * 60;

    // The application for the identifier, or null when no application answers
    // to it. Its first exchange opens the library; when the library can't be
    // opened, every exchange fails with the reason.
    static std::shared_ptr<ScriptingApplication> withBundleIdentifier(const QString& identifier);

    // The reply timeout in ticks of 1/60 second: how long each exchange may
    // wait for the library while another client holds it, within what the
    // library allows (MusicLibrary::LongestLockWaitMs).
    void setTimeout(long ticks);
    long timeout() const;
    // Why the latest exchange through this application or the objects it
    // handed out failed; none when it succeeded.
    std::optional<Error> lastError() const;

    ScriptingElementArray<ScriptingSource> sources() const;
    // Adds the files, to the given source or else to the library; answers the
    // track of the first file added, or null when none was.
    std::shared_ptr<ScriptingTrack> add(const std::vector<Url>& files, const std::shared_ptr<ScriptingSource>& to);
    // Brings the library to the front.
    void activate();

    // Application objects that still have a connection to the library (also
    // through objects they handed out), and how many were ever made.
    static int connectionsOpen();
    static std::uint64_t connectionsMade();

    explicit ScriptingApplication(std::shared_ptr<scripting::Connection> connection);

private:
    std::shared_ptr<scripting::Connection> connection_;
};

} // namespace lyre
