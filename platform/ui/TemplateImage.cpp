/*
 * Wraps a source icon in an icon engine that redraws it for every request: the source's
 * normal-mode pixmap at the requested size, with every pixel's colour replaced by one taken from
 * the control's palette and its alpha kept. paint works out the device scale from the painter's
 * device and goes through scaledPixmap; pixmap uses a scale of 1. The control is held by a
 * QPointer, so once it is destroyed the colour comes from the application's palette instead.
 */
#include "TemplateImage.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace lyre {

namespace {

class TemplateIconEngine : public QIconEngine {
public:
    TemplateIconEngine(QIcon source, const QWidget* control) : source_(std::move(source)), control_(control) {}

    QIconEngine* clone() const override
    {
        // QIcon owns the engines it is given.
        return std::make_unique<TemplateIconEngine>(source_, control_.data()).release();
    }
    QString key() const override { return QStringLiteral("lyre-template"); }
    bool isNull() override { return source_.isNull(); }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return source_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return source_.availableSizes(mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Qt 6.4 asks for device pixels here: the source is drawn at that
        // size at once. The source's own disabled look would fade it twice.
        QImage shape = source_.pixmap(size, 1.0, QIcon::Normal, state).toImage();
        // A source with nothing to draw at this size gives a null pixmap rather than a coloured
        // blank.
        if (shape.isNull())
            return {};
        shape = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(scale);
        {
            QPainter painter(&shape);
            // SourceIn keeps the destination's alpha and takes the fill's colour, so a
            // half-transparent edge pixel stays half transparent in the new colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(shape.rect(), colour(mode));
        }
        return QPixmap::fromImage(std::move(shape));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A 16×16 rect on a device of ratio 2 asks for a 32×32 pixmap tagged with ratio 2, which
        // drawPixmap fits back into the 16×16 logical rect.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

private:
    QColor colour(QIcon::Mode mode) const
    {
        const QPalette palette = control_ ? control_->palette() : QGuiApplication::palette();
        if (mode == QIcon::Disabled)
            return palette.color(QPalette::Disabled, QPalette::ButtonText);
        if (mode == QIcon::Selected)
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        // Normal mode with no control counts as active; with a control in a window that is not
        // active, the Inactive group is used.
        const bool active = mode == QIcon::Active || !control_ || control_->isActiveWindow();
        return palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::ButtonText);
    }

    QIcon source_;
    QPointer<const QWidget> control_;
};

} // namespace

QIcon templateImage(const QIcon& source, const QWidget* control)
{
    if (source.isNull())
        return {};
    return QIcon(std::make_unique<TemplateIconEngine>(source, control).release());
}

} // namespace lyre
