// The player view's label text and its images, drawn as templates in the
// colour of the button that shows them.

#include "WidgetTestMain.h"
#include "ui/AssetIdentifier.h"
#include "ui/FormatTime.h"
#include "ui/TemplateImage.h"

#include <QImage>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace lyre;

// Checks formatTime against a table of edge values, the exact raw names of the asset identifiers,
// and the play and pause images, both drawn plain and as button templates.
class PlayerViewPartsTest : public QObject {
    Q_OBJECT

private slots:
    void formatTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        // Seconds are truncated toward zero: 59.9 gives 59, shown as "00:59".
        QTest::newRow("truncated, not rounded") << 59.9 << "00:59";
        QTest::newRow("a minute and a second") << 61.0 << "01:01";
        QTest::newRow("just short of an hour") << 3599.99 << "59:59";
        // An hour field appears only from 3600 seconds onward. Below that the text is minutes and
        // seconds, so 3599.99 is "59:59".
        QTest::newRow("an hour") << 3600.0 << "01:00:00";
        QTest::newRow("hours, minutes, seconds") << 3725.0 << "01:02:05";
        QTest::newRow("a day less a second") << 86399.0 << "23:59:59";
        QTest::newRow("hours beyond two digits") << 360000.0 << "100:00:00";
        // The sign is written before the magnitude: 190.5 truncates to 190 seconds, which is 3
        // minutes 10, shown as "-03:10". A negative value under a second keeps its "-", while -0.0
        // shows none.
        QTest::newRow("negative") << -190.5 << "-03:10";
        QTest::newRow("negative under a second") << -0.5 << "-00:00";
        QTest::newRow("negative zero") << -0.0 << "00:00";
        QTest::newRow("negative hours") << -3725.0 << "-01:02:05";
        // Values that are not finite, or too large for 64-bit seconds such as 1e19, print
        // placeholders.
        QTest::newRow("not a number") << std::nan("") << "--:--";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "--:--";
        QTest::newRow("minus infinite") << -std::numeric_limits<double>::infinity() << "--:--";
        QTest::newRow("beyond 64-bit seconds") << 1e19 << "--:--";
        // This is 2^63 minus 1024, the largest double below 2^63. Dividing by 3600 gives
        // 2562047788015215 hours with 784 seconds left over, which is 13 minutes and 4 seconds.
        QTest::newRow("largest 64-bit seconds")
            << 9223372036854774784.0 << "2562047788015215:13:04";
    }

    void formatTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(lyre::formatTime(seconds), text);
    }

    void assetIdentifiersRoundTripTheirExactRawValues()
    {
        QCOMPARE(rawValue(AssetIdentifier::Play), QStringLiteral("play"));
        QCOMPARE(rawValue(AssetIdentifier::Pause), QStringLiteral("pause"));
        QCOMPARE(assetIdentifier("play"), std::optional(AssetIdentifier::Play));
        QCOMPARE(assetIdentifier("pause"), std::optional(AssetIdentifier::Pause));
        // Only the exact lowercase raw values parse; other case, trailing spaces, empty and
        // unknown names give nothing.
        for (const char* other : {"Play", "PAUSE", "play ", "", "stop"})
            QVERIFY2(!assetIdentifier(other), other);
    }

    // Drawn for the size asked, at any scale: at 1x and 2x the pause bars
    // have hard edges on whole pixels, with nothing between them.
    void theImagesRenderSharplyAtEveryScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1x") << qreal(1);
        QTest::newRow("2x") << qreal(2);
        QTest::newRow("3x") << qreal(3);
    }

    void theImagesRenderSharplyAtEveryScale()
    {
        QFETCH(qreal, scale);
        const QIcon play = image(AssetIdentifier::Play);
        const QIcon pause = image(AssetIdentifier::Pause);
        QVERIFY(!play.isNull());
        QVERIFY(!pause.isNull());
        // The size is asked in logical pixels, so the image has 16 times scale pixels a side; at
        // 2x that is 32 by 32.
        const QImage picture = pause.pixmap(QSize(16, 16), scale).toImage();
        QCOMPARE(picture.size(), QSize(16, 16) * scale);
        const int y = int(8 * scale);
        // At 2x, x is 11 inside the first bar, 8 on its left edge, 7 just outside it and 16
        // between the bars, all on row 16.
        QCOMPARE(picture.pixelColor(int(5.5 * scale), y).alpha(), 255); // inside the first bar
        QCOMPARE(picture.pixelColor(int(4 * scale), y).alpha(), 255);   // its left edge
        QCOMPARE(picture.pixelColor(int(4 * scale) - 1, y).alpha(), 0); // just outside it
        QCOMPARE(picture.pixelColor(int(8 * scale), y).alpha(), 0);     // between the bars
        const QImage triangle = play.pixmap(QSize(16, 16), scale).toImage();
        QCOMPARE(triangle.size(), QSize(16, 16) * scale);
        // On the middle row the triangle covers x = 7 but not x = 1 (at 1x).
        QCOMPARE(triangle.pixelColor(int(7 * scale), y).alpha(), 255);
        QCOMPARE(triangle.pixelColor(int(1 * scale), y).alpha(), 0);
    }

    void anImageTakesItsButtonsTextColourAndFollowsItsPalette()
    {
        QToolButton button;
        // The template is tied to the button, so its colour is read from the button's palette each
        // time a pixmap is drawn.
        const QIcon icon = templateImage(image(AssetIdentifier::Pause), &button);
        auto colourAt = [&](QIcon::Mode mode) {
            // Drawn at 32 logical pixels and scale 2.0 as a 64 by 64 pixel image, where (22, 32)
            // is inside the first pause bar.
            return icon.pixmap(QSize(32, 32), 2.0, mode).toImage().pixelColor(22, 32); // inside the first bar
        };
        QPalette palette;
        palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x7e));
        button.setPalette(palette);
        // The Normal mode takes the active ButtonText colour, and the Disabled mode the disabled
        // one.
        QCOMPARE(colourAt(QIcon::Normal), QColor(0xe8, 0xe8, 0xea));
        QCOMPARE(colourAt(QIcon::Disabled), QColor(0x7a, 0x7a, 0x7e));
        // The palette changes after the icon was made, and the next pixmap already shows the new
        // colour.
        palette.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
        button.setPalette(palette);
        QCOMPARE(colourAt(QIcon::Normal), QColor(0x1d, 0x1d, 0x1f));
        QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
    }
};

LYRE_WIDGET_TEST_MAIN(PlayerViewPartsTest)
#include "PlayerViewPartsTest.moc"
