// Renders the application's SVG icon into the PNG sizes of the hicolor
// theme, with Qt's SVG renderer, for the copies kept in resources/icons/.
// Runs on its main thread only, by hand (the render-icons target).
//
//   lyre-render-icons ICON.svg HICOLOR_FOLDER SIZE…

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream err(stderr);
    if (arguments.size() < 4) {
        err << "usage: lyre-render-icons ICON.svg HICOLOR_FOLDER SIZE…\n";
        return 2;
    }
    const QString svg = arguments.at(1);
    const QString name = QFileInfo(svg).completeBaseName() + QStringLiteral(".png");
    for (const QString& sizeText : arguments.mid(3)) {
        const int size = sizeText.toInt();
        QImageReader reader(svg);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(2)).arg(size);
        if (size <= 0 || image.isNull() || !QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name)) {
            err << "lyre-render-icons: can't render " << svg << " at " << sizeText << ": " << reader.errorString() << "\n";
            return 1;
        }
    }
    return 0;
}
