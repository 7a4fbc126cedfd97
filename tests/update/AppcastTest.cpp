// The appcast's items and how versions compare.

#include "update/Appcast.h"

#include "WidgetTestMain.h"

using namespace lyre;

namespace {

// Builds one RSS item whose version is both in its title and in its version element.
// versionElement lets a case put the version in an element outside the feed's namespace.
QByteArray item(const QString& version, const QString& link, const QString& versionElement = "lyre:version")
{
    return QStringLiteral("<item><title>Lyre %1</title><%3>%1</%3><link>%2</link></item>")
        .arg(version, link, versionElement)
        .toUtf8();
}

// Binds the lyre prefix to appcastNamespace, so items written with lyre:version are in that
// namespace.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:lyre=\""
           + QByteArray(appcastNamespace) + "\"><channel><title>Lyre</title>" + items + "</channel></rss>";
}

} // namespace

class AppcastTest : public QObject {
    Q_OBJECT
private slots:
    void versionsCompareByNumberedComponents_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("ten is more than nine") << "1.10" << "1.9" << 1;
        QTest::newRow("a missing component is zero") << "1.0" << "1.0.0" << 0;
        QTest::newRow("a third component") << "1.0.1" << "1.0" << 1;
        QTest::newRow("the first component wins") << "2" << "1.99.99" << 1;
        QTest::newRow("leading zeros") << "1.02" << "1.2" << 0;
        QTest::newRow("older") << "0.9" << "1.0" << -1;
    }
    void versionsCompareByNumberedComponents()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // Only the sign of the result is compared. The next line checks that swapping the
        // arguments flips it.
        const int result = compareVersions(a, b);
        QCOMPARE((result > 0) - (result < 0), sign);
        QCOMPARE(-((compareVersions(b, a) > 0) - (compareVersions(b, a) < 0)), sign);
    }

    void textThatIsNotAVersion_data()
    {
        QTest::addColumn<QString>("text");
        // Letters, empty or missing components, a sign, a space or trailing words each make the
        // text unreadable as a version.
        for (const char* text : {"", " ", "1.1b2", "v1", "1..2", "1.", "-1", "1.0 beta"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void textThatIsNotAVersion()
    {
        QFETCH(QString, text);
        QVERIFY(!parseVersion(text));
    }

    void itemsWithoutAVersionOrAWebLinkAreIgnored()
    {
        // Of the seven items, only 1.1 (https) and 1.2 (http) are kept. The item beta has no
        // readable version, the file, javascript and empty links are not http or https, and 9.3
        // has its version in an element without the namespace.
        const auto appcast = Appcast::parse(feed(item("1.1", "https://veldtwick.org/lyre/1.1")
                                                 + item("beta", "https://veldtwick.org/lyre/beta")
                                                 + item("9.0", "file:///etc/passwd")
                                                 + item("9.1", "javascript:alert(1)")
                                                 + item("9.2", "")
                                                 + item("9.3", "https://veldtwick.org/lyre/9.3", "version")
                                                 + item("1.2", "http://veldtwick.org/lyre/1.2")));
        QVERIFY(appcast);
        QCOMPARE(appcast->items.size(), size_t(2));
        QCOMPARE(appcast->items[0].version, QString("1.1"));
        QCOMPARE(appcast->items[0].title, QString("Lyre 1.1"));
        QCOMPARE(appcast->items[0].downloadPage, QUrl("https://veldtwick.org/lyre/1.1"));
        // newerThan picks the highest of the kept versions, 1.2.
        QCOMPARE(appcast->newerThan("1.0")->version, QString("1.2"));
    }

    void theNewestItemIsChosenWhateverTheOrder()
    {
        // The items are listed as 1.9, 1.10, 1.2. Compared by number, 1.10 is the newest even
        // though it sits in the middle.
        const auto appcast = Appcast::parse(feed(item("1.9", "https://veldtwick.org/a") + item("1.10", "https://veldtwick.org/b")
                                                 + item("1.2", "https://veldtwick.org/c")));
        QVERIFY(appcast);
        QCOMPARE(appcast->newerThan("1.0")->downloadPage, QUrl("https://veldtwick.org/b"));
        QVERIFY(!appcast->newerThan("1.10"));
        // 1.10.0 equals 1.10, so nothing is newer.
        QVERIFY(!appcast->newerThan("1.10.0"));
    }

    void aFeedWithoutItemsIsReadableAndOffersNothing()
    {
        // A feed with no items parses, unlike a feed whose items are all unreadable, which fails
        // below.
        const auto appcast = Appcast::parse(feed(""));
        QVERIFY(appcast);
        QVERIFY(!appcast->newerThan("1.0"));
    }

    void badFeeds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = feed(item("1.1", "https://veldtwick.org/lyre/1.1"));
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("a web page") << QByteArray("<!DOCTYPE html><html><body>Sign in to the network</body></html>");
        QTest::newRow("truncated") << good.left(good.size() - 20);
        QTest::newRow("not XML") << QByteArray("{\"version\": \"1.1\"}");
        QTest::newRow("only unreadable items") << feed(item("beta", "https://veldtwick.org/lyre/beta"));
        // A root named rss in another namespace is not read as an appcast.
        QTest::newRow("rss in another namespace") << QByteArray("<rss xmlns=\"urn:other\"><channel/></rss>");
    }
    void badFeeds()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!Appcast::parse(bytes));
    }
};

LYRE_WIDGET_TEST_MAIN(AppcastTest)
#include "AppcastTest.moc"
