#include "VisualEffectView.h"

#include <QLinearGradient>
#include <QPainter>

namespace lyre {

VisualEffectView::VisualEffectView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void VisualEffectView::setAppearance(std::optional<Appearance> appearance)
{
    appearance_ = std::move(appearance);
    applyAppearance(this, appearance_);
    update();
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    // A soft vertical sheen over the window colour stands in for the blur of
    // a vibrant material.
    const QColor base = palette().color(QPalette::Window);
    const bool dark = base.lightness() < 128;
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, dark ? base.lighter(112) : base.lighter(103));
    gradient.setColorAt(1, dark ? base.darker(108) : base.darker(103));
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}

} // namespace lyre
