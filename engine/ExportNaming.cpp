#include "ExportNaming.h"

#include "core/Bundle.h"
#include "core/FileManager.h"
#include "core/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace lyre::ExportNaming {

QString outputFileName(const Url& source)
{
    const Url named = Url::fileURLWithPath(source.lastPathComponent());
    return named.deletingPathExtension().appendingPathExtension(QStringLiteral("m4a")).lastPathComponent();
}

QString exportFolder()
{
    const QString bundleName = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    return UserDatabase::homeDirectory() + QStringLiteral("/Music/") + bundleName;
}

namespace {

// The longest name, in bytes, that the file system of the folder (or of its
// nearest existing parent) takes.
qsizetype nameLimitOf(const QString& folder)
{
    for (QString path = folder; !path.isEmpty(); path = QFileInfo(path).path()) {
        const long limit = ::pathconf(QFile::encodeName(path).constData(), _PC_NAME_MAX);
        if (limit > 0)
            return limit;
        if (errno != ENOENT || path == QFileInfo(path).path())
            break;
    }
    return 255;
}

// The base, cut after its last whole character (grapheme) that leaves room
// for the suffix within the limit.
QString fittedBase(const QString& base, const QString& suffix, qsizetype limit)
{
    const qsizetype room = limit - QFile::encodeName(suffix).size();
    if (QFile::encodeName(base).size() <= room)
        return base;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, base);
    qsizetype cut = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        if (QFile::encodeName(base.left(next)).size() > room)
            break;
        cut = next;
    }
    return base.left(cut);
}

} // namespace

QString candidatePath(const QString& folder, const QString& fileName, int number)
{
    const QString extension = QStringLiteral(".m4a");
    const QString base = fileName.endsWith(extension) ? fileName.chopped(extension.size()) : fileName;
    const QString suffix = number == 0 ? extension : QStringLiteral("_%1").arg(number) + extension;
    const QString name = fittedBase(base, suffix, nameLimitOf(folder)) + suffix;
    return Url::fileURLWithPath(folder).appendingPathComponent(name).path();
}

namespace {
// The first number from `from` on whose name is free, or the last number
// when all are taken (its creation then fails rather than replace it).
int firstFreeNumber(const QString& folder, const QString& fileName, int from)
{
    int number = from;
    while (FileManager::fileExistsAtPath(candidatePath(folder, fileName, number)) && number < kLastNumber)
        ++number;
    return number;
}
} // namespace

void createOnFirstFreeName(const QString& folder, const QString& fileName, QString& outputPath,
                           const std::function<void(const QString& path)>& create)
{
    int number = 0;
    for (;;) {
        number = firstFreeNumber(folder, fileName, number);
        outputPath = candidatePath(folder, fileName, number);
        try {
            create(outputPath);
            return;
        } catch (const Error& error) {
            // Only a name taken since the check moves the search on; any
            // other failure would fail on every name alike.
            const bool takenMeanwhile = error.domain() == QStringLiteral("NSPOSIXErrorDomain") && error.code() == EEXIST;
            if (!takenMeanwhile || number >= kLastNumber) {
                printLine(QStringLiteral("couldn't create output file ") + Url::fileURLWithPath(outputPath).absoluteString());
                throw;
            }
            ++number;
        }
    }
}

} // namespace lyre::ExportNaming
