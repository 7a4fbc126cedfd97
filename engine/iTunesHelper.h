#pragma once
// Puts an exported file into the user's music library and shows a file's
// track there, through the library's scripting interface.
//
// Threads: addURLToITunes runs on the caller's thread (the main thread, which
// waits for the library while it adds the file). revealInMusic's search runs
// on the global queue; only the activation and the reveal run on the main queue.

#include "core/Url.h"

#include <QString>
#include <optional>

namespace lyre {

// What became of a file given to the library.
struct LibraryAddition {
    // The library's own copy, when it took one: the given file has then been
    // deleted. None when the library refers to the given file where it is,
    // and when it took nothing.
    std::optional<QString> copyPath;
    // Why nothing was added, as a sentence to show; empty when the file was added.
    QString failureReason;

    bool wasAdded() const { return failureReason.isEmpty(); }
};

class iTunesHelper {
public:
    // The one helper of the process, made on first use.
    static iTunesHelper& sharedInstance();

    // Adds the file to the library. When the library keeps a copy of its own,
    // the given file is deleted and the copy's path answered; when it refers
    // to the given file (however its path is spelt), the file stays and no
    // path is answered. When the library adds nothing (it is locked by another
    // client beyond a few seconds, damaged, or has no library source), the
    // file stays and the answer says why.
    LibraryAddition addURLToITunes(const Url& url);

    // Returns at once. When a track of the Music playlist has the file as its
    // location, the library is brought forward and the first such track shown.
    void revealInMusic(const Url& url);

    iTunesHelper(const iTunesHelper&) = delete;
    iTunesHelper& operator=(const iTunesHelper&) = delete;

private:
    iTunesHelper() = default;
};

} // namespace lyre
