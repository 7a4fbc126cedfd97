#include "StateFolder.h"

#include "core/Bundle.h"
#include "core/FileDescriptor.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyre {

QString applicationStateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    QString name = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    if (name.isEmpty())
        name = QStringLiteral("Lyre");
    return base + QLatin1Char('/') + name;
}

namespace {

// Writes all of the bytes, or fails.
bool writeAll(int descriptor, const QByteArray& bytes)
{
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isValid())
        return false;
    // Each step is checked, and the bytes are on the disk before the name
    // moves: a full disk or a failing one leaves the last file as it was.
    struct stat old{};
    const bool keepsMode = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    const bool written = writeAll(file.get(), bytes) && (!keepsMode || ::fchmod(file.get(), old.st_mode & 07777) == 0)
                         && ::fsync(file.get()) == 0;
    const bool closed = file.reset();
    if (!written || !closed || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    if (const FileDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        directory.isValid())
        ::fsync(directory.get());
    return true;
}

} // namespace lyre
