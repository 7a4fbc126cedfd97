#pragma once
// The bundle's images by identifier: "play" and "pause", the two states of
// the player view's play/pause button. They are SVG drawings in one colour,
// made to be tinted with the colour of the control that shows them, so that
// they follow the window's palette and stay sharp at any scale.
// Main thread (the images are QIcons).

#include <QIcon>
#include <QString>
#include <optional>

namespace lyre {

enum class AssetIdentifier { Play, Pause };

QString rawValue(AssetIdentifier identifier);
// The identifier of exactly that raw value, or none.
std::optional<AssetIdentifier> assetIdentifier(const QString& rawValue);

// The bundle's image of that identifier; a null icon when the bundle has none.
QIcon image(AssetIdentifier identifier);

} // namespace lyre
