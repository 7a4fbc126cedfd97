#pragma once
// Copying a file into a folder without ever replacing what is there.
// Threads: runs on the caller's thread, which waits for the whole copy.

#include <QString>

namespace lyre {

// Copies the file into the folder (made when missing) under its own name, or
// "name 1.ext", "name 2.ext", … when that is taken, and answers the copy's
// path. The name is claimed atomically, so a file that appears meanwhile is
// never overwritten. A failed copy leaves nothing behind; it throws Error.
QString copyFileWithFreeName(const QString& source, const QString& folder);

} // namespace lyre
