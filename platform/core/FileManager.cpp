/*
 * Wraps stat, std::filesystem and the password database. Operations that fail throw posixError
 * with the system's code, while queries answer false or nothing instead. The home-folder lookup
 * checks a test override under a mutex first.
 */
#include "FileManager.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lyre::FileManager {

namespace {
fs::path toPath(const QString& path)
{
    return fs::path(path.toStdString());
}
} // namespace

bool fileExistsAtPath(const QString& path, bool* isDirectory)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a folder is reported as a folder.
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

void createDirectoryAtPath(const QString& path, bool withIntermediateDirectories)
{
    std::error_code ec;
    if (withIntermediateDirectories) {
        fs::create_directories(toPath(path), ec);
        // create_directories reports no error when the path already exists as a plain file, so
        // that case is checked here and reported as not a directory.
        if (!ec && !fs::is_directory(toPath(path)))
            ec = std::make_error_code(std::errc::not_a_directory);
    } else if (!fs::create_directory(toPath(path), ec) && !ec) {
        // create_directory returns false without an error when something already exists at the
        // path, and that is turned into file_exists.
        ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec)
        throw posixError(ec.value(), QStringLiteral("Couldn't create the folder “%1”").arg(path));
}

void removeItemAtPath(const QString& path)
{
    std::error_code ec;
    // remove_all returns zero with no error when nothing is there, and that is reported as no such
    // file.
    if (!fs::remove_all(toPath(path), ec) && !ec)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec)
        throw posixError(ec.value(), QStringLiteral("Couldn't remove “%1”").arg(path));
}

std::optional<std::int64_t> fileSizeAtPath(const QString& path)
{
    struct stat st {};
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return std::nullopt;
    return std::int64_t(st.st_size);
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.toUtf8().constData(), &sa) != 0 || ::stat(b.toUtf8().constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace lyre::FileManager

namespace lyre::UserDatabase {

namespace {
std::mutex homeMutex;
QString testHome; // guarded by homeMutex
} // namespace

QString homeDirectory()
{
    {
        std::scoped_lock lock(homeMutex);
        if (!testHome.isEmpty())
            return testHome;
    }
    // getpwuid_r stores the entry's strings in this buffer. If the call fails or no entry is
    // found, the lookup falls back to "/".
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir)
        return QStringLiteral("/");
    return QString::fromLocal8Bit(result->pw_dir);
}

void setHomeDirectoryForTesting(const QString& path)
{
    std::scoped_lock lock(homeMutex);
    testHome = path;
}

} // namespace lyre::UserDatabase
