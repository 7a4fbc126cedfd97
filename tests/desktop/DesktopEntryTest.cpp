// What a desktop reads of the application, checked against the desktop's
// own databases: the types of the .desktop entry against the installed MIME
// database (a type it does not know is one no file manager offers Lyre
// for), the PNG icons against the SVG they are rendered from, and the
// metainfo against the bundle. Main thread only.

#include "WidgetTestMain.h"
#include "core/Bundle.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>

namespace lyre {
namespace {

const QString resources = QStringLiteral(LYRE_RESOURCES_FOLDER);

QString identifier()
{
    return Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
}

QStringList entryMimeTypes()
{
    QFile entry(resources + QLatin1Char('/') + identifier() + QStringLiteral(".desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return {};
}

// The largest difference of one channel of one pixel, and the mean of all.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int c : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                d.largest = std::max(d.largest, std::abs(c));
                sum += std::abs(c);
            }
        }
    d.mean = double(sum) / (4.0 * a.width() * a.height());
    return d;
}

} // namespace

class DesktopEntryTest : public QObject {
    Q_OBJECT

private slots:
    void everyTypeOfTheEntryIsOneTheMimeDatabaseKnowsByThatName()
    {
        const QStringList types = entryMimeTypes();
        QVERIFY(!types.isEmpty());
        QMimeDatabase database;
        QStringList unknown;
        for (const QString& name : types) {
            // Exactly as spelt: a name the database takes only in another
            // case or not at all is one the desktop's own lookups miss.
            const QMimeType type = database.mimeTypeForName(name);
            if (!type.isValid() || (type.name() != name && !type.aliases().contains(name)))
                unknown.append(name);
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("unknown to the MIME database: ") + unknown.join(u' ')));
    }

    void eachPngIconIsTheSvgRenderedAtItsSize_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {48, 64, 128})
            QTest::addRow("%dx%d", size, size) << size;
    }
    void eachPngIconIsTheSvgRenderedAtItsSize()
    {
        QFETCH(int, size);
        const QImage png = QImage(QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png").arg(resources).arg(size).arg(identifier()))
                               .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!png.isNull());
        QCOMPARE(png.size(), QSize(size, size));

        QImageReader reader(QStringLiteral("%1/%2.svg").arg(resources, identifier()));
        reader.setScaledSize(QSize(size, size));
        const QImage svg = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!svg.isNull(), qPrintable(reader.errorString()));
        // Room for another version of Qt's anti-aliasing, none for a drawing
        // that has changed since: cmake --build build --target render-icons.
        const Difference d = difference(png, svg);
        QVERIFY2(d.mean < 0.5 && d.largest <= 16,
                 qPrintable(QStringLiteral("the PNG differs from the SVG: mean %1, largest %2 of 255").arg(d.mean).arg(d.largest)));
    }

    void theMetainfoIsTheBundlesWithItsEntryAndVersion()
    {
        QFile file(QStringLiteral("%1/%2.metainfo.xml").arg(resources, identifier()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString id, launchable, newestRelease;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"id")
                id = xml.readElementText();
            else if (xml.name() == u"launchable")
                launchable = xml.readElementText();
            else if (xml.name() == u"release" && newestRelease.isEmpty())
                newestRelease = xml.attributes().value(QLatin1String("version")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, identifier());
        QCOMPARE(launchable, identifier() + QStringLiteral(".desktop"));
        QCOMPARE(newestRelease, Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
    }
};

} // namespace lyre

LYRE_WIDGET_TEST_MAIN(lyre::DesktopEntryTest)
#include "DesktopEntryTest.moc"
