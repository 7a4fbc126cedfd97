/*
 * Turns fixed colour sets into the palettes of the two named appearances and applies them to
 * widgets. paletteFrom spreads one set over every palette role in the active, inactive and
 * disabled groups. Appearance::named picks the set and the dark flag by exact name.
 * applyAppearance installs a palette on a widget or clears it, and secondaryLabelColor reads back
 * the role that paletteFrom filled with the secondary text colour.
 */
#include "Appearance.h"

#include <QWidget>

namespace lyre {

namespace {

// One colour per role, in the order in which the two tables below list their values; they are
// initialised by position, so a new field must be added to both tables at the same place.
struct Colours {
    QColor window, base, alternateBase, text, secondaryText, disabledText, button, light, mid, dark, shadow, highlight,
        highlightedText, link, toolTipBase;
};

// Active and Inactive receive identical colours, so a window looks the same focused or not. Only
// the Disabled group differs: its text roles and its placeholder text use disabledText, and its
// highlight falls back to mid.
QPalette paletteFrom(const Colours& c)
{
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? c.disabledText : c.text;
        p.setColor(group, QPalette::Window, c.window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, c.base);
        p.setColor(group, QPalette::AlternateBase, c.alternateBase);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, disabled ? c.disabledText : c.secondaryText);
        p.setColor(group, QPalette::Button, c.button);
        p.setColor(group, QPalette::ButtonText, text);
        // BrightText is white in every group and both appearances, independent of the colour set.
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, c.light);
        // Midlight reuses light and, further down, LinkVisited reuses link, so the fifteen colours
        // cover more roles than there are fields.
        p.setColor(group, QPalette::Midlight, c.light);
        p.setColor(group, QPalette::Mid, c.mid);
        p.setColor(group, QPalette::Dark, c.dark);
        p.setColor(group, QPalette::Shadow, c.shadow);
        p.setColor(group, QPalette::Highlight, disabled ? c.mid : c.highlight);
        p.setColor(group, QPalette::HighlightedText, c.highlightedText);
        p.setColor(group, QPalette::Link, c.link);
        p.setColor(group, QPalette::LinkVisited, c.link);
        p.setColor(group, QPalette::ToolTipBase, c.toolTipBase);
        // Tooltip text takes the normal text colour even in the Disabled group, unlike the other
        // text roles.
        p.setColor(group, QPalette::ToolTipText, c.text);
    }
    return p;
}

// Dark and light greys close to the vibrant materials, which let a little of
// the desktop through on the Mac; here they are opaque.
const Colours darkColours{
    QColor(0x26, 0x26, 0x28), QColor(0x1c, 0x1c, 0x1e), QColor(0x2c, 0x2c, 0x2e), QColor(0xe8, 0xe8, 0xea),
    QColor(0xe8, 0xe8, 0xea, 0x8c), QColor(0x7a, 0x7a, 0x7e), QColor(0x3a, 0x3a, 0x3c), QColor(0x4a, 0x4a, 0x4e),
    QColor(0x30, 0x30, 0x32), QColor(0x14, 0x14, 0x16), QColor(0x00, 0x00, 0x00), QColor(0x0a, 0x84, 0xff),
    QColor(0xff, 0xff, 0xff), QColor(0x40, 0x9c, 0xff), QColor(0x3a, 0x3a, 0x3c)};
// Same field order as darkColours; its secondary-text entry carries an alpha value, like the dark
// set's, so that colour is a translucent form of the text colour.
const Colours lightColours{
    QColor(0xec, 0xec, 0xee), QColor(0xff, 0xff, 0xff), QColor(0xf4, 0xf4, 0xf6), QColor(0x1d, 0x1d, 0x1f),
    QColor(0x1d, 0x1d, 0x1f, 0x80), QColor(0xa0, 0xa0, 0xa4), QColor(0xf8, 0xf8, 0xfa), QColor(0xff, 0xff, 0xff),
    QColor(0xc8, 0xc8, 0xcc), QColor(0xa0, 0xa0, 0xa4), QColor(0x60, 0x60, 0x64), QColor(0x00, 0x7a, 0xff),
    QColor(0xff, 0xff, 0xff), QColor(0x00, 0x68, 0xda), QColor(0xff, 0xff, 0xf0)};

} // namespace

// The comparison is exact and case-sensitive, so any other spelling returns none. The dark flag
// follows the table chosen: true only for the dark name.
std::optional<Appearance> Appearance::named(const QString& name)
{
    if (name == nameVibrantDark)
        return Appearance(name, paletteFrom(darkColours), true);
    if (name == nameVibrantLight)
        return Appearance(name, paletteFrom(lightColours), false);
    return std::nullopt;
}

// An absent name yields none without any comparison.
std::optional<Appearance> Appearance::named(const std::optional<QString>& name)
{
    return name ? named(*name) : std::nullopt;
}

void applyAppearance(QWidget* widget, const std::optional<Appearance>& appearance)
{
    // A null widget is ignored, so callers may pass a widget that has already been destroyed
    // through a guarded pointer.
    if (!widget)
        return;
    // An empty palette resolves nothing of its own, so the widget inherits again.
    widget->setPalette(appearance ? appearance->palette() : QPalette());
}

QColor secondaryLabelColor(const QPalette& palette)
{
    // Reads from the palette's current colour group; when that group is Disabled, this gives
    // disabledText rather than secondaryText.
    return palette.color(QPalette::PlaceholderText);
}

} // namespace lyre
