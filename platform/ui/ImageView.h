#pragma once
// A view that shows one image, scaled to fit and centred, drawn afresh for
// the view's size and the screen's scale (an icon of the theme or an SVG
// stays sharp). Scenes give it a first image with the "image" property.
//
// Threads: main thread only.

#include <QIcon>
#include <QWidget>

namespace lyre {

class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QIcon image READ image WRITE setImage)
public:
    explicit ImageView(QWidget* parent = nullptr);

    const QIcon& image() const { return image_; }
    // A null icon shows nothing.
    void setImage(const QIcon& image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon image_;
};

} // namespace lyre
