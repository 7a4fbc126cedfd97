#pragma once
// The file operations the system uses. Failures throw Error with the
// system's reason.

#include "Error.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace lyre::FileManager {

bool fileExistsAtPath(const QString& path, bool* isDirectory = nullptr);
// With intermediates, an existing folder is no error.
void createDirectoryAtPath(const QString& path, bool withIntermediateDirectories);
void removeItemAtPath(const QString& path);
// Nothing when the file's attributes cannot be read.
std::optional<std::int64_t> fileSizeAtPath(const QString& path);
// Whether two paths name the same file (same device and inode), however spelt.
bool isSameFile(const QString& a, const QString& b);

} // namespace lyre::FileManager

namespace lyre::UserDatabase {

// The user's home folder as the user database has it (never $HOME).
QString homeDirectory();
// Tests point it at a folder of their own; an empty path restores the real one.
void setHomeDirectoryForTesting(const QString& path);

} // namespace lyre::UserDatabase
