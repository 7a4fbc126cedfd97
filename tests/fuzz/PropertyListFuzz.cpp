// libFuzzer's entry into the bundle's property lists: any bytes at all, as
// the bundle's information (Info.plist) and as its "Defaults" resource, must
// read or be refused, and register as defaults the way the application
// delegate registers them, without a sanitizer finding, a leak or a hang.
// What the application then reads of them is read too, and the update
// interval made of them must lie within the range the Preferences offer.
//
// Threads: the fuzzer's thread only.

#include "AppDelegate.h"
#include "core/Bundle.h"
#include "core/PropertyList.h"
#include "core/UserDefaults.h"
#include "update/CheckInterval.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace lyre;

struct Process {
    int argc = 1;
    char name[16] = "property_list";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir bundle;
};

Process& process()
{
    static Process shared;
    return shared;
}

void write(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Process& shared = process();
    write(shared.bundle.filePath(QStringLiteral("Info.plist")), data, size);
    write(shared.bundle.filePath(QStringLiteral("Defaults.plist")), data, size);

    const Bundle bundle(shared.bundle.path());
    for (const char* key : {"CFBundleName", "CFBundleIdentifier", "CFBundleShortVersionString",
                            "NSHumanReadableCopyright", "NSMainStoryboardFile", "AppStoreIdentifier"})
        (void)bundle.objectForInfoDictionaryKey(QString::fromLatin1(key)).toString();
    for (const char* key : {"UpdateFeedURL", "FeedbackURL", "VeldtwickWebsiteURL"})
        (void)QUrl(bundle.objectForInfoDictionaryKey(QString::fromLatin1(key)).toString());

    UserDefaults defaults(shared.bundle.filePath(QStringLiteral("settings.json")));
    AppDelegate::registerDefaults(bundle, defaults);
    (void)defaults.stringForKey(QStringLiteral("appearance"));
    for (const char* key : {"centerNewWindows", "addToItunes", "automaticallyChecksForUpdates"})
        (void)defaults.boolForKey(QString::fromLatin1(key));
    (void)defaults.doubleForKey(QStringLiteral("updateCheckInterval"));
    // Whatever the file holds, the updater waits between an hour and a month.
    const qint64 interval = checkIntervalFrom(defaults.objectForKey(QStringLiteral("updateCheckInterval")));
    if (interval < minimumCheckInterval || interval > maximumCheckInterval)
        std::abort();
    return 0;
}
