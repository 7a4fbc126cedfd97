#pragma once
// Where an export goes: its file name, the export folder, and the first free
// name in that folder. Any thread; nothing here keeps state.

#include "core/Url.h"

#include <QString>
#include <climits>
#include <functional>

namespace lyre::ExportNaming {

// After the plain name, numbered names are tried from base_1.m4a on: the
// numbers 1 to 256 in turn, and further ones for as long as those are taken
// too, so that an export never fails because its name was used before.
constexpr int kLastNumber = INT_MAX;

// The source's name with its last extension replaced by "m4a":
// Song.flac gives Song.m4a, Track gives Track.m4a, live.2015.wav gives live.2015.m4a.
QString outputFileName(const Url& source);

// The user database's home folder, "/Music/", then the bundle's CFBundleName.
QString exportFolder();

// The candidate for `number` (0 is the plain name): folder/base.m4a or
// folder/base_N.m4a, the base cut at a character boundary where the whole
// name would be longer than the folder's file system takes (255 bytes).
QString candidatePath(const QString& folder, const QString& fileName, int number);

// Creates the output on the first free name, starting with the plain one.
// `create` must throw lyre::Error rather than replace an existing file, and
// for an existing one the POSIX error EEXIST: a name that someone takes
// between the check and the creation is then passed over for the next free one. `outputPath` names each path as it is tried, so it keeps
// the chosen one when creation fails. When creation fails for another
// reason, or when every name is taken, prints "couldn't create output file "
// with the path's URL and rethrows the creator's error.
void createOnFirstFreeName(const QString& folder, const QString& fileName, QString& outputPath,
                           const std::function<void(const QString& path)>& create);

} // namespace lyre::ExportNaming
