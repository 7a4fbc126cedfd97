// The feedback dialog driven with the keyboard and the mouse, against a
// loopback HTTP server: what is posted, when Send is offered, the addresses
// a report may go to, and saving a report that could not be sent.

#include "feedback/FeedbackDialog.h"
#include "feedback/FeedbackPresenter.h"
#include "feedback/FeedbackReporter.h"

#include "EventLoop.h"
#include "LoopbackHttpServer.h"
#include "WidgetTestMain.h"
#include "network/HttpTransfer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace lyre;
using lyre::test::LoopbackHttpServer;
using Route = LoopbackHttpServer::Route;

// Registering Route as a metatype lets QTest::addColumn<Route> and QFETCH(Route, ...) carry whole
// server behaviours as data rows; without it those columns do not compile.
Q_DECLARE_METATYPE(LoopbackHttpServer::Route)

namespace {

// Stands in for the user's answers. It records every call the reporter makes and answers offers
// and save panels from fields that each test sets before it sends.
class RecordingPresenter : public FeedbackPresenter {
public:
    void reportSent(QWidget*) override { ++sent; }
    // Records why saving is offered, so tests can look for a phrase such as "HTTP 500" in it. It
    // answers with `save`.
    bool offerToSave(QWidget*, const QString& reason) override
    {
        offers.push_back(reason);
        return save;
    }
    // Records the suggested file path and answers with `path`. An empty QString here is how a test
    // plays a cancelled save panel.
    QString savePath(QWidget*, const QString& suggested) override
    {
        suggestedPaths.push_back(suggested);
        return path;
    }
    // Collected so a test can check that a save into a missing folder is reported exactly once.
    void saveFailed(QWidget*, const QString& reason) override { saveFailures.push_back(reason); }

    // Counts reportSent calls. Tests expect 1 after a delivered report and 0 after a failed or
    // cancelled one.
    int sent = 0;
    std::vector<QString> offers;
    std::vector<QString> suggestedPaths;
    std::vector<QString> saveFailures;
    bool save = false; // the answer to an offer
    QString path;      // the answer to the save panel
};

// Supplies exactly three parameters. checkReport relies on these keys and values, so changing them
// here means changing it too.
class BundleDelegate : public FeedbackReporterDelegate {
public:
    QVariantMap customParametersForFeedback() override
    {
        return {{"identifier", "org.veldtwick.lyre"}, {"application", "Lyre"}, {"version", "1.0"}};
    }
};

// Mixes ASCII with accented letters and an em dash, so type() goes through both of its branches
// and the UTF-8 JSON round trip is checked. The log test searches for this text and a fragment of
// it.
const QString words = QStringLiteral("The loop button forgets its state — naïve über café");
// A plausible address that the dialog accepts. checkReport compares the posted or saved "email"
// with it.
const QString address = QStringLiteral("someone@example.org");

// Types the text key by key; QTest::keyClicks knows only Latin-1, so other
// characters arrive as key events that carry their text.
void type(QWidget* widget, const QString& text)
{
    // Iterates UTF-16 code units, so each QChar becomes its own key event.
    for (const QChar c : text) {
        // The cut-off is ASCII, not Latin-1, so é and ü also take the key-event branch.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A global, because a Qt message handler is a plain function with no context pointer. The log test
// clears it before installing captureLog.
std::vector<QString> capturedLog;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Keeps every message whatever its type, so nothing escapes the check.
    capturedLog.push_back(message);
}

} // namespace

// init builds a fresh server, presenter and temporary folder for each test function and data row.
// Each test then builds its reporter with makeReporter, since the URL and delegate differ. cleanup
// only drops the reporter, and the next init replaces the rest.
class FeedbackTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackHttpServer> server_;
    // Shared with the reporter's Environment while the test keeps its own handle to read what was
    // recorded.
    std::shared_ptr<RecordingPresenter> presenter_;
    // Owns the dialog under test. dialog() returning nullptr is how tests see that it closed.
    std::unique_ptr<FeedbackReporter> reporter_;
    // The reporter gets its address, not a copy, so it must outlive any reporter that holds it.
    BundleDelegate delegate_;
    // A new folder per test keeps saved reports from one row from being seen by the next.
    std::unique_ptr<QTemporaryDir> dir_;

    void makeReporter(const QUrl& url, bool withDelegate = true)
    {
        // The old reporter is destroyed before the new one is constructed, so two reporters and
        // dialogs never exist at once.
        reporter_.reset();
        // The name "Lyre" given here reappears in the suggested save path, which ends in "/Lyre
        // Feedback.json".
        reporter_ = std::make_unique<FeedbackReporter>(FeedbackReporter::Environment{url, "Lyre", presenter_, 300});
        if (withDelegate)
            reporter_->setDelegate(&delegate_);
    }

    // Returns nullptr when reportFeedback refuses. Callers that pass the result straight to send()
    // or dereference it assume the dialog opened.
    FeedbackDialog* openAndWrite(const QString& message, const QString& email)
    {
        if (!reporter_->reportFeedback())
            return nullptr;
        FeedbackDialog* dialog = reporter_->dialog();
        type(dialog->messageEdit(), message);
        type(dialog->emailEdit(), email);
        return dialog;
    }

    // Clicks Send and waits until the dialog has handled the outcome.
    bool send(FeedbackDialog* dialog)
    {
        // A QPointer because a successful send may delete the dialog while spinUntil polls. A
        // plain pointer could then dangle.
        QPointer<FeedbackDialog> watched(dialog);
        // Returning false instead of clicking makes a disabled Send fail the QVERIFY at once
        // rather than wait out the spin.
        if (!dialog->sendButton()->isEnabled())
            return false;
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        // True once the dialog is gone or no longer sending; false if spinUntil gives up.
        return test::spinUntil([&] { return !watched || !watched->isSending(); });
    }

    // Bytes that are not a JSON object give an empty object, so checkReport then fails on the
    // message comparison.
    static QJsonObject json(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

    void checkReport(const QJsonObject& report, bool withAddress = true)
    {
        QCOMPARE(report.value("message").toString(), words);
        QCOMPARE(report.contains("email"), withAddress);
        if (withAddress)
            QCOMPARE(report.value("email").toString(), address);
        const QJsonObject parameters = report.value("parameters").toObject();
        // QJsonObject::keys() is sorted, hence this order. The comparison also proves that no
        // extra parameter was added.
        QCOMPARE(parameters.keys(), (QStringList{"application", "identifier", "version"}));
        QCOMPARE(parameters.value("identifier").toString(), QString("org.veldtwick.lyre"));
        QCOMPARE(parameters.value("application").toString(), QString("Lyre"));
        QCOMPARE(parameters.value("version").toString(), QString("1.0"));
    }

    bool dialogCloses() { return test::spinUntil([&] { return reporter_->dialog() == nullptr; }); }

private slots:
    void init()
    {
        server_ = std::make_unique<LoopbackHttpServer>();
        presenter_ = std::make_shared<RecordingPresenter>();
        dir_ = std::make_unique<QTemporaryDir>();
    }

    // Dropping the reporter here closes out any dialog or transfer before the next init replaces
    // the server it talks to.
    void cleanup() { reporter_.reset(); }

    void aReportIsPostedAsJsonWithTheWordsTheAddressAndTheDelegatesParameters()
    {
        server_->answer("/feedback", 200, "thanks");
        makeReporter(server_->url("/feedback"));
        FeedbackDialog* dialog = openAndWrite(words, address);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(send(dialog));

        QCOMPARE(presenter_->sent, 1);
        QVERIFY(presenter_->offers.empty());
        QVERIFY(dialogCloses());
        // Exactly one request: a report answered 200 is not sent again.
        QCOMPARE(server_->requests().size(), size_t(1));
        const LoopbackHttpServer::Request& request = server_->requests()[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/feedback"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
        checkReport(json(request.body));
    }

    void withoutADelegateOrAnAddressOnlyTheWordsAreSent()
    {
        server_->answer("/feedback", 200, {});
        makeReporter(server_->url("/feedback"), false);
        // With an empty address the report has no "email" key at all, as the key list below shows,
        // rather than an empty string.
        QVERIFY(send(openAndWrite(words, "")));
        QVERIFY(dialogCloses());
        const QJsonObject report = json(server_->requests().at(0).body);
        QCOMPARE(report.keys(), (QStringList{"message", "parameters"}));
        QVERIFY(report.value("parameters").toObject().isEmpty());
    }

    void aSecondRequestBringsTheOpenDialogForward()
    {
        makeReporter(server_->url("/feedback"));
        FeedbackDialog* first = openAndWrite(words, "");
        // A second request succeeds but opens nothing new: the same dialog comes back with its
        // text intact.
        QVERIFY(reporter_->reportFeedback());
        QCOMPARE(reporter_->dialog(), first);
        QCOMPARE(first->messageEdit()->toPlainText(), words);
    }

    void sendIsOfferedOnlyForAMessageAndAPlausibleAddress_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("offered");
        QTest::newRow("nothing written") << "" << "" << false;
        // Whitespace alone counts as no message.
        QTest::newRow("only spaces") << "   " << "" << false;
        QTest::newRow("a message") << "Hello" << "" << true;
        QTest::newRow("a message and an address") << "Hello" << "me@example.org" << true;
        QTest::newRow("an address without a message") << "" << "me@example.org" << false;
        QTest::newRow("not an address") << "Hello" << "me at example.org" << false;
        QTest::newRow("two at signs") << "Hello" << "me@@example.org" << false;
    }
    void sendIsOfferedOnlyForAMessageAndAPlausibleAddress()
    {
        QFETCH(QString, message);
        QFETCH(QString, email);
        QFETCH(bool, offered);
        makeReporter(server_->url("/feedback"));
        FeedbackDialog* dialog = openAndWrite(message, email);
        QCOMPARE(dialog->sendButton()->isEnabled(), offered);
        // Whether or not Return fired Send, the spin below lets any started transfer end before
        // cleanup drops the reporter.
        QTest::keyClick(dialog->emailEdit(), Qt::Key_Return); // the default button, when it may be pressed
        QCOMPARE(server_->requests().empty(), true);
        QVERIFY(test::spinUntil([&] { return !dialog->isSending(); }));
    }

    void aReportThatCannotBeSentCanBeSavedAsAFile_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("url"); // the server's /feedback when empty
        QTest::addColumn<int>("requestsMade"); // -1: at least one
        QTest::addColumn<QString>("reason");
        // The offer text must contain this phrase, so a row only checks part of the reason shown.
        QTest::newRow("server error") << Route::answer(500, "oops") << "" << 1 << "HTTP 500";
        // Qt sends a request again, once, when the connection closes before any answer.
        QTest::newRow("closed at once") << Route::of(Route::Kind::CloseAtOnce) << "" << -1 << "couldn't be reached";
        QTest::newRow("silent server") << Route::of(Route::Kind::Silent) << "" << 1 << "did not answer in time";
        // Nothing accepts connections at this URL, so the server records no request.
        QTest::newRow("nobody listening") << Route() << LoopbackHttpServer::refusingUrl().toString() << 0
                                          << "couldn't be reached";
        // Refused before connecting, so no request is made; it matches the "http elsewhere" row of
        // the safety table.
        QTest::newRow("plain http elsewhere") << Route() << "http://veldtwick.org/lyre/feedback" << 0 << "not a secure";
        // Redirects are not followed. The one request reaches the server and the redirect itself
        // is the failure.
        QTest::newRow("a redirect elsewhere") << Route::redirect(307, "http://veldtwick.org/lyre/feedback") << "" << 1
                                              << "sent elsewhere (HTTP 307)";
        // Even a redirect back to the same path is treated as delivery elsewhere.
        QTest::newRow("a redirect to itself") << Route::redirect(302, "/feedback") << "" << 1 << "sent elsewhere (HTTP 302)";
    }
    void aReportThatCannotBeSentCanBeSavedAsAFile()
    {
        QFETCH(Route, route);
        QFETCH(QString, url);
        QFETCH(int, requestsMade);
        QFETCH(QString, reason);
        server_->route("/feedback", route);
        makeReporter(url.isEmpty() ? server_->url("/feedback") : QUrl(url));
        presenter_->save = true;
        presenter_->path = dir_->filePath("report.json");
        // send() is true once sending has ended, here with a failure and an offer to save.
        QVERIFY(send(openAndWrite(words, address)));

        QCOMPARE(presenter_->sent, 0);
        QCOMPARE(presenter_->offers.size(), size_t(1));
        QVERIFY2(presenter_->offers[0].contains(reason), qPrintable(presenter_->offers[0]));
        if (requestsMade < 0)
            QVERIFY(!server_->requests().empty());
        else
            QCOMPARE(int(server_->requests().size()), requestsMade);
        QVERIFY(presenter_->suggestedPaths.at(0).endsWith("/Lyre Feedback.json"));
        QVERIFY(dialogCloses());
        // The saved file holds the same JSON a delivered report would, so checkReport applies
        // unchanged.
        QFile saved(presenter_->path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        checkReport(json(saved.readAll()));
    }

    void aReportThatIsNotSavedStaysInTheDialogAndCanBeSentAgain_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("path"); // relative to a temporary folder
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("the offer declined") << false << "" << false;
        QTest::newRow("the save panel cancelled") << true << "" << false;
        QTest::newRow("a folder that does not exist") << true << "missing/report.json" << true;
    }
    void aReportThatIsNotSavedStaysInTheDialogAndCanBeSentAgain()
    {
        QFETCH(bool, save);
        QFETCH(QString, path);
        QFETCH(bool, saveFails);
        server_->answer("/feedback", 500, {});
        makeReporter(server_->url("/feedback"));
        presenter_->save = save;
        // An empty path becomes a null QString, which the presenter returns as a cancelled save
        // panel.
        presenter_->path = path.isEmpty() ? QString() : dir_->filePath(path);
        FeedbackDialog* dialog = openAndWrite(words, address);
        QVERIFY(send(dialog));

        QCOMPARE(presenter_->saveFailures.size(), size_t(saveFails ? 1 : 0));
        // After a failure that is not saved, the same dialog object stays open with both fields as
        // typed.
        QCOMPARE(reporter_->dialog(), dialog);
        QCOMPARE(dialog->messageEdit()->toPlainText(), words);
        QCOMPARE(dialog->emailEdit()->text(), address);

        // Re-routing to 200 lets the retry succeed; its body is the second request, at index 1.
        server_->answer("/feedback", 200, {});
        QVERIFY(send(dialog));
        QCOMPARE(presenter_->sent, 1);
        QVERIFY(dialogCloses());
        checkReport(json(server_->requests().at(1).body));
    }

    void cancellingWhileSendingDropsTheReportAndTellsNobody()
    {
        // The request arrives but is never answered, which keeps the dialog in its sending state
        // long enough to cancel.
        server_->route("/feedback", Route::of(Route::Kind::Silent));
        makeReporter(server_->url("/feedback"));
        FeedbackDialog* dialog = openAndWrite(words, "");
        // Clicked directly rather than through send(), which would wait for the transfer to end.
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        QVERIFY(test::spinUntil([&] { return server_->requests().size() == 1; }));
        QVERIFY(dialog->isSending());
        dialog->reject();
        QVERIFY(dialogCloses());
        // Past the transfer timeout, nothing has been said about the dropped report.
        QTest::qWait(600);
        QCOMPARE(presenter_->sent, 0);
        QVERIFY(presenter_->offers.empty());
    }

    void nothingTheUserWroteReachesTheLog()
    {
        server_->route("/feedback", Route::of(Route::Kind::CloseAtOnce));
        makeReporter(server_->url("/feedback"));
        capturedLog.clear();
        // The handler covers only the send. It is restored before any QVERIFY, whose early return
        // would otherwise leave it installed for later tests.
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const bool sent = send(openAndWrite(words, address));
        qInstallMessageHandler(previous);
        QVERIFY(sent);
        QCOMPARE(presenter_->offers.size(), size_t(1));
        for (const QString& line : capturedLog) {
            QVERIFY2(!line.contains(words) && !line.contains(address), qPrintable(line));
            // A fragment is searched for too, so a log line quoting only part of the message is
            // still caught.
            QVERIFY2(!line.contains("forgets its state"), qPrintable(line));
        }
    }

    void onlyHttpsOrThisMachinesHttpIsSafeToSendTo_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << "https://veldtwick.org/lyre/feedback" << true;
        QTest::newRow("https in capitals") << "HTTPS://veldtwick.org/lyre/feedback" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/feedback" << true;
        QTest::newRow("http to 127.1.2.3") << "http://127.1.2.3/feedback" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080/feedback" << true;
        QTest::newRow("http to localhost") << "http://localhost/feedback" << true;
        QTest::newRow("http elsewhere") << "http://veldtwick.org/lyre/feedback" << false;
        // Starting with loopback digits does not make a host name local.
        QTest::newRow("http to a name that starts like loopback") << "http://127.0.0.1.example.org/" << false;
        QTest::newRow("http to the local network") << "http://192.168.1.1/feedback" << false;
        QTest::newRow("ftp") << "ftp://veldtwick.org/feedback" << false;
        QTest::newRow("a file") << "file:///tmp/feedback" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void onlyHttpsOrThisMachinesHttpIsSafeToSendTo()
    {
        QFETCH(QString, url);
        QFETCH(bool, safe);
        // A plain function of the URL, checked without a reporter or server.
        QCOMPARE(http::isSafeToSend(QUrl(url)), safe);
    }
};

// Provides main for this QObject test. The .moc include that follows is needed because Q_OBJECT is
// declared in this .cpp.
LYRE_WIDGET_TEST_MAIN(FeedbackTest)
#include "FeedbackTest.moc"
