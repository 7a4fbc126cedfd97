/*
 * Maps each asset identifier to its raw name and back, and loads the bundle's SVG of that name as
 * an icon.
 */
#include "AssetIdentifier.h"

#include "core/Bundle.h"

namespace lyre {

QString rawValue(AssetIdentifier identifier)
{
    switch (identifier) {
    case AssetIdentifier::Play:
        return QStringLiteral("play");
    case AssetIdentifier::Pause:
        return QStringLiteral("pause");
    }
    // Reached only for a value outside the enum, because every enumerator returns inside the
    // switch.
    return {};
}

std::optional<AssetIdentifier> assetIdentifier(const QString& raw)
{
    // The search is linear and the match exact and case-sensitive, so "Play" gives none.
    for (const auto identifier : {AssetIdentifier::Play, AssetIdentifier::Pause})
        if (rawValue(identifier) == raw)
            return identifier;
    return std::nullopt;
}

QIcon image(AssetIdentifier identifier)
{
    const QString path = Bundle::main().pathForResource(rawValue(identifier), QStringLiteral("svg"));
    return path.isEmpty() ? QIcon() : QIcon(path);
}

} // namespace lyre
