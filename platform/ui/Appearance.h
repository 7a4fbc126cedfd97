#pragma once
// Named appearances: the two vibrant looks a window or a background can take.
// An appearance is a palette; a name the platform does not know gives none,
// and a widget given none follows its window's (or the application's) palette.
//
// The secondary label colour of an appearance, which follows the window's
// look, is its palette's PlaceholderText role (see secondaryLabelColor).
//
// Threads: main thread only (palettes belong to widgets).

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

class QWidget;

namespace lyre {

class Appearance {
public:
    static inline const QString nameVibrantDark = QStringLiteral("NSAppearanceNameVibrantDark");
    static inline const QString nameVibrantLight = QStringLiteral("NSAppearanceNameVibrantLight");

    // The appearance of that exact name, or none.
    static std::optional<Appearance> named(const QString& name);
    // None for no name.
    static std::optional<Appearance> named(const std::optional<QString>& name);

    const QString& name() const { return name_; }
    const QPalette& palette() const { return palette_; }
    bool isDark() const { return dark_; }

    friend bool operator==(const Appearance& a, const Appearance& b) { return a.name_ == b.name_; }

private:
    Appearance(QString name, QPalette palette, bool dark)
        : name_(std::move(name)), palette_(std::move(palette)), dark_(dark) {}

    QString name_;
    QPalette palette_;
    bool dark_;
};

// Gives the widget (and so its children) the appearance's palette, or, for
// none, takes back its own so that it follows its parent or the application.
void applyAppearance(QWidget* widget, const std::optional<Appearance>& appearance);

// The colour of secondary texts in this palette: the label colour, faded.
QColor secondaryLabelColor(const QPalette& palette);

} // namespace lyre
