// The updater against a loopback HTTP server: what a requested and a
// scheduled check show for each answer, the schedule its settings give, and
// the message box that opens the download page.

#include "update/Updater.h"

#include "EventLoop.h"
#include "LoopbackHttpServer.h"
#include "WidgetTestMain.h"
#include "core/Bundle.h"
#include "network/HttpTransfer.h"

#include <QMessageBox>
#include <QTimeZone>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <limits>
#include <thread>

using namespace lyre;
using lyre::test::LoopbackHttpServer;
using Route = LoopbackHttpServer::Route;

// Lets Route values sit in a QTest data column.
Q_DECLARE_METATYPE(LoopbackHttpServer::Route)

namespace {

// The fixed time that init gives now_. The updater is given the time through environment.now, so
// the dates in the tests compare exactly.
const QDateTime clockTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
const QString autoKey = QString::fromLatin1(Updater::automaticallyChecksKey);
const QString intervalKey = QString::fromLatin1(Updater::checkIntervalKey);
const QString lastKey = QString::fromLatin1(Updater::lastCheckDateKey);

// Writes the items in the order given, each linking to a download page named after its version.
QByteArray feed(const std::vector<QString>& versions)
{
    QByteArray items;
    for (const QString& version : versions)
        items += QStringLiteral("<item><title>Lyre %1</title><lyre:version>%1</lyre:version>"
                                "<link>https://veldtwick.org/lyre/download/%1</link></item>")
                     .arg(version)
                     .toUtf8();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:lyre=\"" + QByteArray(appcastNamespace)
           + "\"><channel><title>Lyre</title>" + items + "</channel></rss>\n";
}

// A readable feed of exactly `size` bytes, padded with a comment.
QByteArray feedOfSize(qsizetype size)
{
    QByteArray bytes = feed({"2.0"});
    bytes += "<!--";
    // The padding is counted from the bytes so far, including "<!--", less 3 for the closing
    // "-->". The size asked for must therefore exceed the feed's length plus 7.
    bytes += QByteArray(size - bytes.size() - 3, 'x');
    bytes += "-->";
    return bytes;
}

// Records every presenter call instead of showing anything. Each offer keeps its callback, so a
// test can press the download button later.
class RecordingPresenter : public UpdatePresenter {
public:
    struct Offer {
        AppcastItem item;
        QString currentVersion;
        std::function<void()> openDownloadPage;
    };
    void offerUpdate(const AppcastItem& newest, const QString& currentVersion, std::function<void()> open) override
    {
        offers.push_back({newest, currentVersion, std::move(open)});
    }
    void showUpToDate(const QString& currentVersion) override { upToDate.push_back(currentVersion); }
    void showFailure(const QString& message) override { failures.push_back(message); }
    // True when no outcome of any kind was shown, which is what a failing scheduled check must
    // leave.
    bool silent() const { return offers.empty() && upToDate.empty() && failures.empty(); }

    std::vector<Offer> offers;
    std::vector<QString> upToDate;
    std::vector<QString> failures;
};

} // namespace

class UpdaterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::shared_ptr<RecordingPresenter> presenter_;
    // Addresses handed to openUrl, recorded instead of opened.
    std::vector<QUrl> opened_;
    QDateTime now_;

    // A 300 ms timeout makes the silent-server cases fail quickly, and a launch delay of 0 lets a
    // due scheduled check start at once. When no presenter is given, the recording one is used.
    std::unique_ptr<Updater> makeUpdater(const QUrl& feedUrl, const QString& version = "1.0",
                                         std::shared_ptr<UpdatePresenter> presenter = nullptr,
                                         std::chrono::seconds launchDelay = std::chrono::seconds(0))
    {
        Updater::Environment environment;
        environment.defaults = defaults_.get();
        environment.feedUrl = feedUrl;
        environment.currentVersion = version;
        environment.applicationName = "Lyre";
        environment.presenter = presenter ? presenter : presenter_;
        // Returns true, as if the page had opened.
        environment.openUrl = [this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        };
        environment.now = [this] { return now_; };
        environment.timeoutMs = 300;
        environment.launchDelay = launchDelay;
        return std::make_unique<Updater>(std::move(environment));
    }

    // True once checkFinished has been emitted count times while test::spinUntil waits.
    static bool waitForCheck(QSignalSpy& finished, int count = 1)
    {
        return test::spinUntil([&] { return finished.count() >= count; });
    }

    // Starts a requested check and waits for it to end.
    bool requestCheck(Updater& updater)
    {
        // The spy is made before the check starts, so a check that finishes at once is still
        // counted.
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        return waitForCheck(finished);
    }

    // Data shared by the requested and the scheduled check. The said column is a part of the
    // message that the requested check must show.
    void failureCases()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("said");
        const QByteArray good = feed({"2.0"});
        QTest::newRow("server error") << Route::answer(500, "oops") << true << "HTTP 500";
        QTest::newRow("redirect loop") << Route::redirect(302, "/appcast.xml") << true
                                       << "redirected the request too many times";
        // A length of 2 MiB declared in the answer is refused, as is a body that never ends.
        QTest::newRow("declared 2 MiB") << Route::answer(200, feedOfSize(2 * 1024 * 1024)) << true
                                        << "larger than 1 MiB";
        QTest::newRow("endless body") << Route::of(Route::Kind::EndlessBody) << true << "larger than 1 MiB";
        QTest::newRow("silent server") << Route::of(Route::Kind::Silent) << true << "did not answer in time";
        QTest::newRow("closed at once") << Route::of(Route::Kind::CloseAtOnce) << true << "couldn't reach the update server";
        // No server here: the address is the port that refuses connections.
        QTest::newRow("nobody listening") << Route{} << false << "couldn't reach the update server";
        QTest::newRow("a web page") << Route::answer(200, "<html><body>Sign in</body></html>") << true
                                    << "could not be read";
        QTest::newRow("truncated feed") << Route::answer(200, good.left(good.size() / 2)) << true
                                        << "could not be read";
        // The false leaves the length undeclared, so the body simply stops after 60 bytes.
        QTest::newRow("truncated by the server") << Route::answer(200, good.left(60), false) << true
                                                 << "could not be read";
    }

    QUrl serveFailure(const Route& route, bool listening)
    {
        server_->route("/appcast.xml", route);
        return listening ? server_->url("/appcast.xml") : LoopbackHttpServer::refusingUrl();
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        // The settings live in a file in a fresh temporary directory, so no test sees another
        // test's last check date.
        defaults_ = std::make_unique<UserDefaults>(dir_->filePath("settings.json"));
        server_ = std::make_unique<LoopbackHttpServer>();
        presenter_ = std::make_shared<RecordingPresenter>();
        opened_.clear();
        now_ = clockTime;
    }

    void aNewerReleaseIsOfferedAndItsPageOpensOnlyWhenTheUserAsks()
    {
        // Against 1.2, both 1.10 and 1.9 are newer and 1.0.1 is older; 1.10 is offered as the
        // newest.
        server_->answer("/appcast.xml", 200, feed({"1.0.1", "1.10", "1.9"}));
        auto updater = makeUpdater(server_->url("/appcast.xml"), "1.2");
        QVERIFY(requestCheck(*updater));

        QCOMPARE(presenter_->offers.size(), size_t(1));
        QCOMPARE(presenter_->offers[0].item.version, QString("1.10"));
        QCOMPARE(presenter_->offers[0].currentVersion, QString("1.2"));
        QVERIFY(presenter_->failures.empty() && presenter_->upToDate.empty());
        QVERIFY(opened_.empty());
        // Only calling the offer's callback opens the page.
        presenter_->offers[0].openDownloadPage();
        QCOMPARE(opened_, std::vector<QUrl>{QUrl("https://veldtwick.org/lyre/download/1.10")});

        QCOMPARE(server_->requests().size(), size_t(1));
        QCOMPARE(server_->requests()[0].method, QByteArray("GET"));
        QVERIFY(server_->requests()[0].headers.value("user-agent").startsWith("Lyre"));
        // A successful check records now_ as the last check date.
        QCOMPARE(updater->lastUpdateCheckDate(), clockTime);
    }

    void aRequestedCheckSaysWhenNothingIsNewer_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QByteArray>("body");
        // 1.0 and 1.0.0 compare equal, so nothing is newer.
        QTest::newRow("the same version written longer") << "1.0" << feed({"1.0.0"});
        QTest::newRow("older releases only") << "1.10" << feed({"1.9", "1.2"});
        QTest::newRow("no releases") << "2.0" << feed({});
    }
    void aRequestedCheckSaysWhenNothingIsNewer()
    {
        QFETCH(QString, current);
        QFETCH(QByteArray, body);
        server_->answer("/appcast.xml", 200, body);
        auto updater = makeUpdater(server_->url("/appcast.xml"), current);
        QVERIFY(requestCheck(*updater));
        QCOMPARE(presenter_->upToDate, std::vector<QString>{current});
        QVERIFY(presenter_->offers.empty() && presenter_->failures.empty());
    }

    void aRequestedCheckThatFailsSaysWhy_data() { failureCases(); }
    void aRequestedCheckThatFailsSaysWhy()
    {
        QFETCH(Route, route);
        QFETCH(bool, listening);
        QFETCH(QString, said);
        auto updater = makeUpdater(serveFailure(route, listening));
        QVERIFY(requestCheck(*updater));
        QCOMPARE(presenter_->failures.size(), size_t(1));
        QVERIFY2(presenter_->failures[0].contains(said), qPrintable(presenter_->failures[0]));
        QVERIFY(presenter_->offers.empty() && presenter_->upToDate.empty());
        QVERIFY(opened_.empty());
        QVERIFY(!updater->isChecking());
    }

    void aScheduledCheckThatFailsIsSilent_data() { failureCases(); }
    void aScheduledCheckThatFailsIsSilent()
    {
        QFETCH(Route, route);
        QFETCH(bool, listening);
        defaults_->setValue(true, autoKey);
        auto updater = makeUpdater(serveFailure(route, listening));
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        QVERIFY(waitForCheck(finished)); // never checked before: due at once
        QVERIFY(presenter_->silent());
        // It ran to its end, so the next one waits a whole interval.
        QCOMPARE(updater->lastUpdateCheckDate(), clockTime);
        // The default interval is a day: 86400 seconds after the failed check.
        QCOMPARE(*updater->nextScheduledCheck(), clockTime.addSecs(86400));
    }

    // The address of the "nobody listening" cases stays refused while the
    // suite runs, whatever else on the machine starts listening meanwhile.
    void theRefusingAddressCannotBeTakenByAnotherListener()
    {
        // Another listener must fail to bind this port, and a connection to it must be refused
        // rather than left waiting.
        const quint16 port = LoopbackHttpServer::refusingPort();
        QTcpServer other;
        QVERIFY(!other.listen(QHostAddress::LocalHost, port));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(10000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void aFeedOfAtMostOneMebibyteIsRead_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("declareLength");
        QTest::addColumn<bool>("read");
        // 1 << 20 is 1,048,576 bytes, the largest feed that is read, whether or not its length is
        // declared; one byte more fails either way.
        QTest::newRow("1 MiB, declared") << qsizetype(1 << 20) << true << true;
        QTest::newRow("1 MiB, undeclared") << qsizetype(1 << 20) << false << true;
        QTest::newRow("1 MiB and a byte, declared") << qsizetype((1 << 20) + 1) << true << false;
        QTest::newRow("1 MiB and a byte, undeclared") << qsizetype((1 << 20) + 1) << false << false;
    }
    void aFeedOfAtMostOneMebibyteIsRead()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, declareLength);
        QFETCH(bool, read);
        server_->route("/appcast.xml", Route::answer(200, feedOfSize(size), declareLength));
        auto updater = makeUpdater(server_->url("/appcast.xml"));
        QVERIFY(requestCheck(*updater));
        QCOMPARE(presenter_->offers.size(), size_t(read ? 1 : 0));
        QCOMPARE(presenter_->failures.size(), size_t(read ? 0 : 1));
    }

    void theNextCheckIsDueWhenTheLastIsOlderThanTheInterval_data()
    {
        QTest::addColumn<QVariant>("automatic");
        QTest::addColumn<QVariant>("interval");
        QTest::addColumn<qint64>("lastAgo"); // seconds before now; 0 for no date
        QTest::addColumn<qint64>("dueIn");   // seconds from now; -1 for never
        // Intervals are held between an hour (3600) and a month (2592000). A missing, non-numeric
        // or negative interval reads as a day, so a check ten seconds ago is due again in 86400 −
        // 10 = 86390. A last check in the future makes the next one due at once.
        QTest::newRow("automatic checks off") << QVariant(false) << QVariant(86400) << qint64(10) << qint64(-1);
        QTest::newRow("automatic checks unset") << QVariant() << QVariant(86400) << qint64(10) << qint64(-1);
        QTest::newRow("never checked") << QVariant(true) << QVariant(86400) << qint64(0) << qint64(0);
        QTest::newRow("checked ten seconds ago") << QVariant(true) << QVariant(86400) << qint64(10) << qint64(86390);
        QTest::newRow("checked two days ago") << QVariant(true) << QVariant(86400) << qint64(2 * 86400) << qint64(0);
        // Weekly, checked a day ago: due in 604800 − 86400 = 518400.
        QTest::newRow("weekly") << QVariant(true) << QVariant(604800) << qint64(86400) << qint64(518400);
        QTest::newRow("an interval that is not a number") << QVariant(true) << QVariant("often") << qint64(10)
                                                          << qint64(86390);
        QTest::newRow("no interval") << QVariant(true) << QVariant() << qint64(10) << qint64(86390);
        QTest::newRow("a minute is raised to an hour") << QVariant(true) << QVariant(60) << qint64(10) << qint64(3590);
        QTest::newRow("9.2e18 seconds is held to a month") << QVariant(true) << QVariant(9.2e18) << qint64(10)
                                                           << qint64(2592000 - 10);
        QTest::newRow("the largest integer is held to a month")
            << QVariant(true) << QVariant(std::numeric_limits<qint64>::max()) << qint64(10) << qint64(2592000 - 10);
        QTest::newRow("a year, written as text, is held to a month")
            << QVariant(true) << QVariant("31536000") << qint64(10) << qint64(2592000 - 10);
        QTest::newRow("-9.2e18 seconds") << QVariant(true) << QVariant(-9.2e18) << qint64(10) << qint64(86390);
        QTest::newRow("a last check in the future") << QVariant(true) << QVariant(86400) << qint64(-3600) << qint64(0);
    }
    void theNextCheckIsDueWhenTheLastIsOlderThanTheInterval()
    {
        QFETCH(QVariant, automatic);
        QFETCH(QVariant, interval);
        QFETCH(qint64, lastAgo);
        QFETCH(qint64, dueIn);
        defaults_->setValue(automatic, autoKey);
        defaults_->setValue(interval, intervalKey);
        // No date is written for 0, and a negative lastAgo puts the date in the future.
        if (lastAgo != 0)
            defaults_->setValue(now_.addSecs(-lastAgo), lastKey);
        server_->answer("/appcast.xml", 200, feed({}));
        auto updater = makeUpdater(server_->url("/appcast.xml"));
        const std::optional<QDateTime> next = updater->nextScheduledCheck();
        QCOMPARE(next.has_value(), dueIn >= 0);
        if (next)
            QCOMPARE(now_.secsTo(*next), dueIn);
    }

    // With a 60 s launch delay, a due check is put off to 60 s from now. The requested check runs
    // at once and sets the last date to now_, so 120 s later the next check is that date plus a
    // day, 86400 − 120 from the new now.
    void aCheckDueAtLaunchWaitsAMinuteButARequestedOneDoesNot()
    {
        server_->answer("/appcast.xml", 200, feed({}));
        defaults_->setValue(true, autoKey);
        auto updater = makeUpdater(server_->url("/appcast.xml"), "1.0", nullptr, std::chrono::seconds(60));
        QCOMPARE(now_.secsTo(*updater->nextScheduledCheck()), 60);
        QVERIFY(requestCheck(*updater));
        QCOMPARE(presenter_->upToDate.size(), size_t(1));
        now_ = now_.addSecs(120); // past the delay, the interval counts from the requested check
        QCOMPARE(now_.secsTo(*updater->nextScheduledCheck()), 86400 - 120);
    }

    // The last check was two hours ago and automatic checks are unset, so nothing is scheduled
    // until a setting changes.
    void changingEitherSettingReArmsTheSchedule()
    {
        server_->answer("/appcast.xml", 200, feed({}));
        defaults_->setValue(now_.addSecs(-7200), lastKey);
        auto updater = makeUpdater(server_->url("/appcast.xml"));
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        QVERIFY(!updater->nextScheduledCheck());

        defaults_->setValue(true, autoKey); // daily by default
        // A day, less the 7200 seconds already past.
        QCOMPARE(now_.secsTo(*updater->nextScheduledCheck()), 86400 - 7200);
        defaults_->setValue(604800, intervalKey);
        QCOMPARE(now_.secsTo(*updater->nextScheduledCheck()), 604800 - 7200);
        QVERIFY(server_->requests().empty());

        defaults_->setValue(3600, intervalKey); // an hour, checked two hours ago: due now
        QVERIFY(waitForCheck(finished));
        QCOMPARE(server_->requests().size(), size_t(1));
        QVERIFY(presenter_->silent());
        // The check ran at the fixed now_, so the next one is an hour on.
        QCOMPARE(now_.secsTo(*updater->nextScheduledCheck()), 3600);

        // Checks are turned off from another thread, and the test polls for the cleared schedule
        // rather than reading it at once.
        std::thread writer([this] { defaults_->setValue(false, autoKey); });
        writer.join();
        QVERIFY(test::spinUntil([&] { return !updater->nextScheduledCheck(); }));
    }

    void aScheduledCheckOffersANewerRelease()
    {
        server_->answer("/appcast.xml", 200, feed({"1.1"}));
        defaults_->setValue(true, autoKey);
        auto updater = makeUpdater(server_->url("/appcast.xml"));
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        QVERIFY(waitForCheck(finished));
        QCOMPARE(presenter_->offers.size(), size_t(1));
        QCOMPARE(presenter_->offers[0].item.version, QString("1.1"));
    }

    // The server takes the scheduled request and never answers. A request made meanwhile joins
    // that check: no second request reaches the server, and the timeout is shown as the failure of
    // the requested check.
    void aRequestDuringAScheduledCheckShowsThatChecksOutcome()
    {
        server_->route("/appcast.xml", Route::of(Route::Kind::Silent));
        defaults_->setValue(true, autoKey);
        auto updater = makeUpdater(server_->url("/appcast.xml"));
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        // Waits until the scheduled request has arrived, so the request below comes while it is
        // running.
        QVERIFY(test::spinUntil([&] { return server_->requests().size() == 1; }));
        updater->checkForUpdates();
        QVERIFY(waitForCheck(finished));
        QCOMPARE(server_->requests().size(), size_t(1));
        QCOMPARE(presenter_->failures.size(), size_t(1));
        QVERIFY(presenter_->failures[0].contains("did not answer in time"));
    }

    void theLastCheckDateIsReadBackAfterTheStoreIsReopened()
    {
        server_->answer("/appcast.xml", 200, feed({}));
        QVERIFY(requestCheck(*makeUpdater(server_->url("/appcast.xml"))));
        // A new store read from the same file must give back the last check date, and a next check
        // one day after it.
        defaults_ = std::make_unique<UserDefaults>(dir_->filePath("settings.json"));
        defaults_->setValue(true, autoKey);
        auto reopened = makeUpdater(server_->url("/appcast.xml"));
        QCOMPARE(reopened->lastUpdateCheckDate(), clockTime);
        QCOMPARE(*reopened->nextScheduledCheck(), clockTime.addSecs(86400));
    }

    void withoutAFeedAddressARequestSaysSoAndNothingIsScheduled()
    {
        defaults_->setValue(true, autoKey);
        // A file URL is not taken as a feed address. Nothing is scheduled even though checks are
        // on, and the request fails at once, with no waiting.
        auto updater = makeUpdater(QUrl("file:///etc/passwd"));
        QVERIFY(!updater->nextScheduledCheck());
        updater->checkForUpdates();
        QCOMPARE(presenter_->failures.size(), size_t(1));
        QVERIFY(!updater->isChecking());
    }

    void theMessageBoxOpensTheDownloadPageOnlyFromItsButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Visit Download Page") << "Visit Download Page" << true;
        QTest::newRow("Later") << "Later" << false;
    }
    void theMessageBoxOpensTheDownloadPageOnlyFromItsButton()
    {
        QFETCH(QString, button);
        QFETCH(bool, opens);
        server_->answer("/appcast.xml", 200, feed({"1.1"}));
        // Uses the message-box presenter in place of the recording one.
        auto updater = makeUpdater(server_->url("/appcast.xml"), "1.0", UpdatePresenter::messageBoxes("Lyre"));
        QVERIFY(requestCheck(*updater));

        QMessageBox* box = nullptr;
        // The box is found among the visible top-level widgets by its object name.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "softwareUpdateMessage" && widget->isVisible())
                box = qobject_cast<QMessageBox*>(widget);
        QVERIFY(box);
        QVERIFY(box->text().contains("A new version of Lyre is available!"));
        QVERIFY(box->informativeText().contains("1.1"));
        QPushButton* clicked = nullptr;
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == button)
                clicked = qobject_cast<QPushButton*>(candidate);
        QVERIFY(clicked);
        // The QPointer turns null when the box is deleted, which the test waits for after the
        // click.
        QPointer<QMessageBox> watched(box);
        QTest::mouseClick(clicked, Qt::LeftButton);
        QVERIFY(test::spinUntil([&] { return !watched; }));
        // Only the download button calls openUrl, with the offered item's link.
        QCOMPARE(opened_.size(), size_t(opens ? 1 : 0));
        if (opens)
            QCOMPARE(opened_[0], QUrl("https://veldtwick.org/lyre/download/1.1"));
    }

    // The feed address must use https on the expected host, and the feedback address must be one
    // that http::isSafeToSend accepts.
    void theBundleNamesSecureAddressesForTheFeedAndTheReports()
    {
        const QUrl feedUrl(Bundle::main().objectForInfoDictionaryKey("UpdateFeedURL").toString());
        const QUrl feedbackUrl(Bundle::main().objectForInfoDictionaryKey("FeedbackURL").toString());
        QCOMPARE(feedUrl.scheme(), QString("https"));
        QCOMPARE(feedUrl.host(), QString("veldtwick.org"));
        QVERIFY(http::isSafeToSend(feedbackUrl));
    }
};

LYRE_WIDGET_TEST_MAIN(UpdaterTest)
#include "UpdaterTest.moc"
