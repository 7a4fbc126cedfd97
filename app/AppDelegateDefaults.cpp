// The delegate's registration of the default settings, apart from the rest
// of the delegate so that the property-list fuzzer can take it without the
// application around it. Main thread.

#include "AppDelegate.h"

#include "core/Bundle.h"
#include "core/PropertyList.h"
#include "core/UserDefaults.h"

namespace lyre {

void AppDelegate::registerDefaults(const Bundle& bundle, UserDefaults& defaults)
{
    const QString path = bundle.pathForResource(QStringLiteral("Defaults"), QStringLiteral("plist"));
    if (path.isEmpty())
        return;
    if (const auto dictionary = PropertyList::dictionaryFromFile(path))
        defaults.registerDefaults(*dictionary);
}

} // namespace lyre
