#pragma once
// The background of a view: a material that takes an appearance of its own
// or, with none, shows its window's. Scenes promote a plain QWidget to it.
//
// Threads: main thread only.

#include "Appearance.h"

#include <QWidget>
#include <optional>

namespace lyre {

class VisualEffectView : public QWidget {
    Q_OBJECT
public:
    explicit VisualEffectView(QWidget* parent = nullptr);

    const std::optional<Appearance>& appearance() const { return appearance_; }
    void setAppearance(std::optional<Appearance> appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Appearance> appearance_;
};

} // namespace lyre
