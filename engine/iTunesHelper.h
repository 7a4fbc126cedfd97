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

class iTunesHelper {
public:
    // The one helper of the process, made on first use.
    static iTunesHelper& sharedInstance();

    // Adds the file to the library. When the library keeps a copy of its own,
    // the given file is deleted and the copy's path answered; when it refers
    // to the given file (however its path is spelt), or adds nothing, the
    // answer is empty and the file stays.
    std::optional<QString> addURLToITunes(const Url& url);

    // Returns at once. When a track of the Music playlist has the file as its
    // location, the library is brought forward and the first such track shown.
    void revealInMusic(const Url& url);

    iTunesHelper(const iTunesHelper&) = delete;
    iTunesHelper& operator=(const iTunesHelper&) = delete;

private:
    iTunesHelper() = default;
};

} // namespace lyre
