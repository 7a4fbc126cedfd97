/*
 * Paints one icon, centred and fitted to the whole widget, drawn in its disabled mode while the
 * widget is disabled; the fixed size policy keeps it at its size hint.
 */
#include "ImageView.h"

#include <QPainter>
#include <QStyle>

namespace lyre {

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ImageView::setImage(const QIcon& image)
{
    image_ = image;
    update();
}

QSize ImageView::sizeHint() const
{
    // The hint is a square whose side is the style's large icon size.
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    return {side, side};
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    image_.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace lyre
