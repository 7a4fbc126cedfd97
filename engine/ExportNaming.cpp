#include "ExportNaming.h"

#include "core/Bundle.h"
#include "core/FileManager.h"
#include "core/Strings.h"

#include <cerrno>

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

QString candidatePath(const QString& folder, const QString& fileName, int number)
{
    const Url plain = Url::fileURLWithPath(folder).appendingPathComponent(fileName);
    if (number == 0)
        return plain.path();
    return plain.deletingPathExtension().path() + QStringLiteral("_%1.m4a").arg(number);
}

namespace {
// The first number from `from` on whose name is free, or the last number
// when all are taken (its creation then fails rather than replace it).
int firstFreeNumber(const QString& folder, const QString& fileName, int from)
{
    int number = from;
    while (FileManager::fileExistsAtPath(candidatePath(folder, fileName, number)) && number < kMaxCollisionNumber)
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
            if (!takenMeanwhile || number >= kMaxCollisionNumber) {
                printLine(QStringLiteral("couldn't create output file ") + Url::fileURLWithPath(outputPath).absoluteString());
                throw;
            }
            ++number;
        }
    }
}

} // namespace lyre::ExportNaming
