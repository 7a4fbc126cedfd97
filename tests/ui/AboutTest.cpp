// The About box over bundles of the test's own: what it shows, its credits,
// the addresses its two buttons open (clicked), and its window's placement.

#include "AboutViewController.h"

#include "WidgetTestMain.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"
#include "ui/WindowController.h"
#include "ui/Workspace.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>

namespace lyre::test {

// Records the URLs it is asked to open instead of opening them, and reports success.
class RecordingWorkspace : public DesktopWorkspace {
public:
    bool openURL(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    // In the order of the calls; tests compare the whole list.
    QList<QUrl> opened;
};

// A bundle in a folder of its own: Info.plist from the given entries, and
// Credits.rtf with the given bytes unless they are null.
class TestBundle {
public:
    // Keys are written as given and values HTML-escaped, so a value containing markup stays text
    // in the plist.
    TestBundle(const QMap<QString, QString>& info, const QByteArray& credits)
    {
        QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        for (auto it = info.begin(); it != info.end(); ++it)
            plist += "<key>" + it.key().toUtf8() + "</key><string>" + it.value().toHtmlEscaped().toUtf8() + "</string>";
        plist += "</dict></plist>";
        write("Info.plist", plist);
        // A null array writes no file, while an empty one would write an empty Credits.rtf; the
        // missing-credits row depends on this.
        if (!credits.isNull())
            write("Credits.rtf", credits);
    }
    // The folder is removed when this object is destroyed, so the Bundle is only usable while it
    // lives.
    Bundle bundle() const { return Bundle(folder_.path()); }

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder_.filePath(name));
        // A failed open fails the test but returns only from write; the constructor carries on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir folder_;
};

// The baseline every test copies and then changes or removes one key from.
const QMap<QString, QString> kInfo = {
    {"CFBundleName", "Lyre"},
    {"CFBundleShortVersionString", "1.0"},
    {"NSHumanReadableCopyright", "Copyright 2026 Veldtwick"},
    {"VeldtwickWebsiteURL", "https://veldtwick.org/"},
    {"AppStoreReviewHost", "itunes.apple.com"},
    {"AppStoreIdentifier", "1234567890"},
};

class AboutTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<RecordingWorkspace> workspace_;

    // A missing button fails the test and returns from this helper only; the caller's checks still
    // run and fail on the empty list.
    void click(AboutViewController& about, const char* button)
    {
        QWidget* view = about.view();
        view->show();
        auto* pushButton = view->findChild<QPushButton*>(button);
        QVERIFY(pushButton);
        QTest::mouseClick(pushButton, Qt::LeftButton);
    }

private slots:
    // A fresh recorder for each test function, so opened starts empty every time.
    void init()
    {
        workspace_ = std::make_shared<RecordingWorkspace>();
        Workspace::setShared(workspace_);
    }
    void cleanup() { Workspace::setShared(nullptr); }

    void theCreditsAreTheBundlesRtfReadAnewOnEveryRead()
    {
        const TestBundle files(kInfo, "{\\rtf1 Lyre by {\\b Veldtwick}}");
        const AboutViewController about(files.bundle());
        const auto first = about.appCredits();
        const auto second = about.appCredits();
        // Two reads give two separate documents with the same text: the file is parsed on each
        // read, not cached.
        QVERIFY(first && second && first != second);
        QCOMPARE(first->toPlainText(), "Lyre by Veldtwick");
        QCOMPARE(second->toPlainText(), first->toPlainText());
    }

    // Three ways to get no credits: no file, text without RTF markup, and RTF with an unbalanced
    // brace.
    void creditsThatAreMissingOrNotRtfAreNotAvailable_data()
    {
        QTest::addColumn<QByteArray>("credits");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("plain text") << QByteArray("Lyre by Veldtwick");
        QTest::newRow("unclosed") << QByteArray("{\\rtf1 Lyre by {\\b Veldtwick}");
    }
    void creditsThatAreMissingOrNotRtfAreNotAvailable()
    {
        QFETCH(QByteArray, credits);
        const TestBundle files(kInfo, credits);
        const AboutViewController about(files.bundle());
        // Every row gets the same placeholder document, never a null one.
        QCOMPARE(about.appCredits()->toPlainText(), "Credits not available");
    }

    void theInformationShowsWhatTheBundleHoldsAndNothingForAMissingKey()
    {
        QMap<QString, QString> info = kInfo;
        info.remove("NSHumanReadableCopyright");
        const TestBundle files(info, "{\\rtf1 x}");
        AboutViewController about(files.bundle());
        QCOMPARE(about.appName(), QVariant("Lyre"));
        QCOMPARE(about.appVersion(), QVariant("1.0"));
        // A removed key gives a null value, and the label below shows empty text.
        QVERIFY(about.appCopyright().isNull());
        QCOMPARE(about.appStoreID(), "1234567890");
        QCOMPARE(about.visitWebSiteButtonTitle(), "Visit the Veldtwick Website");
        QCOMPARE(about.rateAppButtonTitle(), "Rate in the App Store");

        QWidget* view = about.view();
        QCOMPARE(view->findChild<QLabel*>("name")->text(), "Lyre");
        QCOMPARE(view->findChild<QLabel*>("copyright")->text(), "");
        QCOMPARE(view->findChild<QPushButton*>("visitWebsiteButton")->text(), about.visitWebSiteButtonTitle());
    }

    void theButtonsOpenTheWebSiteAndTheReviewPageWhenTheirAddressesForm_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("opened");
        // An empty opened column means the click must open nothing; the review row expects an
        // address built from the review host and the identifier in kInfo.
        QTest::newRow("review page") << "AppStoreIdentifier" << "1234567890" << QByteArray("rateButton")
                                     << "macappstore://itunes.apple.com/WebObjects/MZUserPublishing.woa/wa/"
                                        "addUserReview?id=1234567890&type=Purple+Software";
        QTest::newRow("identifier with a space") << "AppStoreIdentifier" << "12 34" << QByteArray("rateButton")
                                                 << "";
        QTest::newRow("web site") << "VeldtwickWebsiteURL" << "https://veldtwick.org/"
                                  << QByteArray("visitWebsiteButton") << "https://veldtwick.org/";
        QTest::newRow("no web site") << "VeldtwickWebsiteURL" << "" << QByteArray("visitWebsiteButton") << "";
        QTest::newRow("web site that is no URL") << "VeldtwickWebsiteURL" << "veldtwick dot org"
                                                 << QByteArray("visitWebsiteButton") << "";
    }
    void theButtonsOpenTheWebSiteAndTheReviewPageWhenTheirAddressesForm()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, button);
        QFETCH(QString, opened);
        QMap<QString, QString> info = kInfo;
        info[key] = value;
        const TestBundle files(info, "{\\rtf1 x}");
        AboutViewController about(files.bundle());
        click(about, button.constData());
        // Exactly one URL when an address was expected, otherwise none at all.
        QCOMPARE(workspace_->opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }

    void theAboutWindowIsCentredEveryTimeItAppears()
    {
        std::unique_ptr<WindowController> controller =
            Storyboard::main().instantiate<WindowController>("About Window Controller");
        QVERIFY(controller);
        QVERIFY(qobject_cast<AboutViewController*>(controller->contentViewController()));
        Window* window = controller->window();
        const QPoint centre = window->screen()->availableGeometry().center();

        // Shown twice: the window is moved by (-100, 80) and hidden between showings, so if it
        // reopened where it was left, its centre would be 180 pixels off in Manhattan distance and
        // the second check would fail.
        for (int appearance = 0; appearance < 2; ++appearance) {
            controller->showWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY(window->titlebarAppearsTransparent());
            // Two pixels of slack allow for rounding when the window's size is odd.
            QVERIFY((window->frameGeometry().center() - centre).manhattanLength() <= 2);
            window->move(window->pos() + QPoint(-100, 80));
            window->hide();
        }
    }
};

} // namespace lyre::test

LYRE_WIDGET_TEST_MAIN(lyre::test::AboutTest)
#include "AboutTest.moc"
