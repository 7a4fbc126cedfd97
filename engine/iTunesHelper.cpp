#include "iTunesHelper.h"

#include "core/FileManager.h"
#include "core/MainQueue.h"
#include "core/OperationQueue.h"
#include "library/ScriptingApplication.h"

#include <QUrl>
#include <syslog.h>

namespace lyre {

namespace {

// Ten minutes, for the library to copy a large file. The library bounds the
// wait for another client's lock to a few seconds within it.
constexpr long AddTimeoutTicks = 36000;
const qint64 LibraryKind = MusicLibrary::LibrarySourceKind;
const qint64 MusicKind = MusicLibrary::MusicPlaylistKind;

std::shared_ptr<ScriptingApplication> musicApplication()
{
    return ScriptingApplication::withBundleIdentifier(QStringLiteral("com.apple.iTunes"));
}

QString pathOf(const QVariant& location)
{
    return location.typeId() == QMetaType::QUrl ? location.toUrl().toLocalFile() : QString();
}

// The library's file differs from the given one only when it exists and is
// not the given file under another spelling: deleting the given file is then
// safe, as the library holds a copy.
bool isOtherExistingFile(const QString& libraryPath, const QString& givenPath)
{
    return libraryPath != givenPath && FileManager::fileExistsAtPath(libraryPath)
        && !FileManager::isSameFile(libraryPath, givenPath);
}

LibraryAddition notAdded(const Url& url, const std::optional<Error>& error, bool foundLibrary)
{
    QString why = error ? error->recoverySuggestion() : QString();
    if (why.isEmpty())
        why = foundLibrary ? QStringLiteral("the library added no track") : QStringLiteral("the library was not found");
    return {std::nullopt, QStringLiteral("Couldn't add “%1” to the music library: %2").arg(url.lastPathComponent(), why)};
}

template <typename T>
std::shared_ptr<T> firstMatching(const std::vector<std::shared_ptr<T>>& objects, const char* format, qint64 argument)
{
    const auto kept = filteredArrayUsingPredicate(objects, ScriptingPredicate::withFormat(QString::fromLatin1(format), argument));
    return kept.empty() ? nullptr : kept.front();
}

std::shared_ptr<ScriptingTrack> findTrack(ScriptingApplication& app, const QString& path)
{
    const auto library = firstMatching(app.sources().get(), "kind == %i", LibraryKind);
    if (!library)
        return nullptr;
    const auto music = firstMatching(library->playlists().get(), "specialKind == %i", MusicKind);
    if (!music)
        return nullptr;
    for (const auto& track : music->tracks().get()) {
        const QVariant location = track->location();
        if (location.typeId() != QMetaType::QUrl)
            continue;
        // Only the library's side is standardized, as the caller passes the
        // path the library answered when it added the file.
        if (Url::fromQUrl(location.toUrl()).standardized().path() == path)
            return track;
    }
    return nullptr;
}

} // namespace

iTunesHelper& iTunesHelper::sharedInstance()
{
    static iTunesHelper helper; // made once, also when threads ask together
    return helper;
}

LibraryAddition iTunesHelper::addURLToITunes(const Url& url)
{
    const auto app = musicApplication();
    if (!app) {
        syslog(LOG_NOTICE, "%s", "Didn't find the library");
        return notAdded(url, std::nullopt, false);
    }
    app->setTimeout(AddTimeoutTicks);

    std::shared_ptr<ScriptingSource> library;
    for (const auto& source : app->sources().get()) {
        if (source->kind() == LibraryKind) {
            library = source;
            break;
        }
    }
    if (!library)
        syslog(LOG_NOTICE, "%s", "Didn't find the library");

    const auto track = app->add({url}, library);
    if (!track)
        return notAdded(url, app->lastError(), library != nullptr);
    const QString path = pathOf(track->location());
    if (path.isEmpty() || !isOtherExistingFile(path, url.path()))
        return {}; // added where it is
    try {
        FileManager::removeItemAtPath(url.path());
    } catch (const Error&) {
        // The library has its copy; a leftover export is no failure of the add.
    }
    return {path, {}};
}

void iTunesHelper::revealInMusic(const Url& url)
{
    GlobalQueue::async([path = url.path()] {
        const auto app = musicApplication();
        const auto track = app ? findTrack(*app, path) : nullptr;
        MainQueue::async([app, track] {
            if (!track)
                return;
            app->activate();
            track->reveal();
        });
    });
}

} // namespace lyre
