#pragma once
// What the music library does on the desktop when a client activates it or
// reveals a track. The library has no window of its own, so activating it
// brings nothing forward, and a track is shown as its file selected in the
// file manager. Tests put a workspace of their own in its place.
//
// Threads: the workspace is called on the thread of the scripting call that
// asked for it; the desktop's own returns at once and talks to the file
// manager on the global queue.

#include <QString>
#include <memory>

namespace lyre {

class LibraryWorkspace {
public:
    virtual ~LibraryWorkspace() = default;

    // Brings the library's window to the front.
    virtual void activate() = 0;
    // Shows the track; the path of its file is empty when it has none.
    virtual void revealTrack(qint64 databaseID, const QString& path) = 0;

    static std::shared_ptr<LibraryWorkspace> shared();
    // Null puts the desktop's own back.
    static void setShared(std::shared_ptr<LibraryWorkspace> workspace);
};

// Selects the file in the desktop's file manager (org.freedesktop.FileManager1
// ShowItems on the session bus), or opens its folder with xdg-open when no
// file manager answers. Returns at once.
void showFileInFileManager(const QString& path);

} // namespace lyre
