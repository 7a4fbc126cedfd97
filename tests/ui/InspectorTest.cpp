// The inspector over real document windows on the offscreen platform: which
// document it follows as windows are activated and closed, when it commits
// the edit in progress, how often it observes, and what its fields show.

#include "InspectorViewController.h"
#include "InspectorWindowController.h"

#include "WidgetTestMain.h"
#include "core/NotificationCenter.h"
#include "core/Strings.h"
#include "ui/Application.h"
#include "ui/DocumentController.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace lyre::test {

// Builds the path under the folder that the LYRE_FIXTURES environment variable names. If the
// variable is unset, fixture("cbr.mp3") gives "/cbr.mp3".
QString fixture(const QString& name)
{
    return QString::fromUtf8(qgetenv("LYRE_FIXTURES")) + QLatin1Char('/') + name;
}

// An edit that never ends, noting which document was inspected at each commit.
class RecordingEditor : public Editor {
public:
    // Holds a reference to the inspector, so the inspector must outlive the editor. Each test
    // below ends the edit before its editor leaves scope.
    explicit RecordingEditor(const InspectorViewController& inspector) : inspector_(inspector) {}
    bool commitEditing() override
    {
        // Reads the inspected document at the moment of each commit, which shows whether the
        // commit came before or after the inspector switched documents. A commit with nothing
        // inspected records nullptr.
        commits.append(inspector_.inspectedDocument());
        // Reports every commit as succeeded, while nothing here ever ends the edit itself.
        return true;
    }
    void discardEditing() override {}

    // One entry per commit, in order. QCOMPARE against {first} therefore checks both how many
    // commits there were and which document each one saw.
    QList<Document*> commits;

private:
    const InspectorViewController& inspector_;
};

class InspectorTest : public QObject {
    Q_OBJECT

private:
    // Owns the panel. cleanup resets it before closing the documents.
    std::unique_ptr<InspectorWindowController> panel_;
    // Not owned: it points at the panel's content view controller and is valid only while panel_
    // lives.
    InspectorViewController* inspector_ = nullptr;

    // qobject_cast gives nullptr when the opened object is not a Document, which callers catch
    // with QVERIFY.
    static Document* open(const QString& name)
    {
        return qobject_cast<Document*>(
            DocumentController::shared().openDocumentWithContentsOfURL(Url::fileURLWithPath(fixture(name)), true));
    }
    // The window of the document's first window controller, the one that activate and close act
    // on.
    static Window* windowOf(const Document* document) { return document->windowControllers().first()->window(); }

    // Waits twice: first for the platform to activate the window, then for the Application's main
    // window to follow. Either timeout returns false so that callers can QVERIFY it.
    static bool activate(Window* window)
    {
        window->makeKeyAndOrderFront();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        return QTest::qWaitFor([window] { return Application::shared().mainWindow() == window; });
    }

    // Waits until the panel is exposed, so that its labels exist and are laid out before they are
    // read.
    void showPanel()
    {
        panel_->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(panel_->window()));
    }

    // Looks the label up by object name on every call.
    QString field(const char* name) const { return inspector_->view()->findChild<QLabel*>(name)->text(); }

private slots:
    // As in the program, the application follows the focus from the start.
    void initTestCase() { Application::shared(); }

    // Each test function gets a panel freshly instantiated from the main storyboard. The checks
    // stop a test early when the content controller is not an InspectorViewController or has no
    // document object controller, which every test uses.
    void init()
    {
        panel_ = Storyboard::main().instantiate<InspectorWindowController>("Inspector Window Controller");
        QVERIFY(panel_);
        inspector_ = qobject_cast<InspectorViewController*>(panel_->contentViewController());
        QVERIFY(inspector_ && inspector_->documentObjectController());
    }
    // Drops the panel before closing the documents, so that no inspector remains to follow their
    // windows as they close. Flushing DeferredDelete then destroys objects scheduled with
    // deleteLater before the next test opens its own.
    void cleanup()
    {
        panel_.reset();
        DocumentController::shared().closeAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void withNoDocumentWindowMainNothingIsInspected()
    {
        QCOMPARE(panel_->window()->level(), Window::Level::Floating);
        QCOMPARE(panel_->windowFrameAutosaveName(), "Inspector Window");
        showPanel();
        QVERIFY(!inspector_->inspectedDocument());
        QCOMPARE(field("titleField"), "");

        // A window without a document, which the inspector must treat like having no main document
        // window.
        Window other; // a window without a document
        QVERIFY(activate(&other));
        QVERIFY(!inspector_->inspectedDocument());
        QCOMPARE(field("dataRateField"), "");
    }

    void bringingAnotherDocumentForwardCommitsThenShowsIt()
    {
        Document* first = open("flac16.flac");
        Document* second = open("cbr.mp3");
        QVERIFY(first && second);
        showPanel();
        QVERIFY(activate(windowOf(first)));
        QCOMPARE(inspector_->inspectedDocument(), first);
        // Beginning an edit through the object controller reaches the inspected document, which is
        // what isEditing on first confirms.
        RecordingEditor editor(*inspector_);
        inspector_->documentObjectController()->objectDidBeginEditing(editor);
        QVERIFY(first->isEditing());

        QVERIFY(activate(windowOf(second)));
        // Exactly one commit, made while first was still inspected: the commit precedes the switch
        // to second.
        QCOMPARE(editor.commits, QList<Document*>{first});
        QCOMPARE(inspector_->inspectedDocument(), second);
        QCOMPARE(field("titleField"), "cbr.mp3");

        // The end of the edit reaches the document that heard of its beginning.
        inspector_->documentObjectController()->objectDidEndEditing(editor);
        QVERIFY(!first->isEditing());
        QVERIFY(!second->isEditing());
    }

    void closingTheLastDocumentWindowCommitsAndClears()
    {
        Document* document = open("flac16.flac");
        QVERIFY(document);
        showPanel();
        QVERIFY(activate(windowOf(document)));
        RecordingEditor editor(*inspector_);
        inspector_->documentObjectController()->objectDidBeginEditing(editor);

        // Polled with QTRY, which gives the event loop time to deliver the close to the inspector.
        windowOf(document)->close();
        QTRY_VERIFY(!inspector_->inspectedDocument());
        QCOMPARE(editor.commits, QList<Document*>{document});
        QCOMPARE(field("titleField"), "");
        // Ends the edit while the editor, which the controller was handed by reference, is still
        // in scope.
        inspector_->documentObjectController()->objectDidEndEditing(editor);
    }

    void losingTheFocusCommitsAlsoWithNoDocumentInspected()
    {
        showPanel();
        QTRY_VERIFY(panel_->window()->isActiveWindow());
        RecordingEditor editor(*inspector_);
        inspector_->documentObjectController()->objectDidBeginEditing(editor);

        Window other;
        QVERIFY(activate(&other));
        // With the panel key and no document inspected, losing the focus still commits, and the
        // commit records nullptr.
        QCOMPARE(editor.commits, QList<Document*>{nullptr});
        inspector_->documentObjectController()->objectDidEndEditing(editor);
    }

    void showingThePanelAgainKeepsOneObservationOfEachKind()
    {
        Document* first = open("flac16.flac");
        Document* second = open("cbr.mp3");
        QVERIFY(first && second);
        QVERIFY(activate(windowOf(first)));
        showPanel();
        // Hiding and waiting for inactivity makes the next showPanel a second showing of the same
        // panel.
        panel_->window()->hide();
        QTRY_VERIFY(!panel_->window()->isActiveWindow());
        RecordingEditor editor(*inspector_);
        inspector_->documentObjectController()->objectDidBeginEditing(editor);
        // Created after the first showing, so it counts only the assignments that come later.
        QSignalSpy assignments(inspector_, &InspectorViewController::inspectedDocumentChanged);

        // The same document again: nothing to commit, but assigned anew.
        showPanel();
        // One assignment and no commit: showing the panel again reassigns first without committing
        // anything.
        QCOMPARE(assignments.count(), 1);
        QCOMPARE(editor.commits, QList<Document*>{});

        // The offscreen platform never gives a window shown a second time the
        // focus, so the panel's window tells of losing it as it would.
        NotificationCenter::defaultCenter().post(Window::didResignKeyNotification, panel_->window());
        // A single commit shows that the resignation is observed once, although the panel has been
        // shown twice.
        QCOMPARE(editor.commits, QList<Document*>{first});

        QVERIFY(activate(windowOf(second)));
        // Activating second adds one more commit, still made with first inspected; two in all
        // means one observation of the key window change.
        QCOMPARE(editor.commits, QList<Document*>({first, first}));
        // The second assignment is the switch to second.
        QCOMPARE(assignments.count(), 2);
        QCOMPARE(inspector_->inspectedDocument(), second);
        inspector_->documentObjectController()->objectDidEndEditing(editor);
    }

    // A null dataRate means the expected value is taken from the document's audio player instead
    // of being fixed.
    void theFieldsShowThePlayersDisplayProperties_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("dataRate");
        QTest::newRow("128 kbit/s MP3") << "cbr.mp3" << "cbr.mp3" << "mp3" << "128 kB";
        QTest::newRow("FLAC with a title tag") << "flac16.flac" << "Chirp in Sixteen" << "flac" << QString();
        QTest::newRow("WAV") << "mono.wav" << "mono.wav" << "pcm_s16le" << "706 kB";
    }
    void theFieldsShowThePlayersDisplayProperties()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(QString, codec);
        QFETCH(QString, dataRate);
        Document* document = open(file);
        QVERIFY(document);
        showPanel();
        QVERIFY(activate(windowOf(document)));
        QCOMPARE(field("titleField"), title);
        // Prints the actual description when the check fails.
        QVERIFY2(field("descriptionField").startsWith(codec), qPrintable(field("descriptionField")));
        // Compares against the shared byte count formatter applied to the fixture's size on disk.
        QCOMPARE(field("dataSizeField"), formattedByteCount(QFileInfo(fixture(file)).size(), ByteCountStyle::File));
        QCOMPARE(field("dataRateField"), dataRate.isNull() ? document->audioPlayer()->dataRate() : dataRate);
        // A codec without a nominal bit rate has the file's.
        QVERIFY(field("dataRateField").endsWith(" kB"));
    }

    // The panel keeps the frame it had for a short first document; the next
    // one's long title and format line still show every line.
    void everyFieldShowsWholeAndThePanelGrowsToFit()
    {
        // The copy is removed with the folder when the test ends.
        QTemporaryDir folder;
        const QString longTitle = folder.filePath(QStringLiteral(
            "A title long enough to take several lines in the panel, as an album's name with its subtitle, "
            "its edition and the names of all who play on it do.wav"));
        // A copy of mono.wav whose title comes from the file name, as the WAV row of the test
        // above shows.
        QVERIFY(QFile::copy(fixture("mono.wav"), longTitle));
        Document* first = open("flac16.flac");
        QVERIFY(first);
        showPanel();
        QVERIFY(activate(windowOf(first)));
        QTRY_COMPARE(field("titleField"), "Chirp in Sixteen");
        // The width after the short first document, which must still hold once the long title is
        // shown.
        const int width = panel_->window()->width();

        auto* second = qobject_cast<Document*>(
            DocumentController::shared().openDocumentWithContentsOfURL(Url::fileURLWithPath(longTitle), true));
        QVERIFY(second);
        QVERIFY(activate(windowOf(second)));
        QTRY_VERIFY(field("titleField").startsWith("A title long enough"));
        QWidget* content = inspector_->view();
        // Each label is polled separately, and its name is the failure message.
        for (const char* name : {"titleField", "descriptionField", "dataSizeField", "dataRateField"}) {
            const QLabel* label = content->findChild<QLabel*>(name);
            // As tall as its wrapped text, and inside the panel.
            QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width())
                             && label->geometry().bottom() < content->height(),
                         name);
        }
        const QLabel* title = content->findChild<QLabel*>("titleField");
        // A title this long must take at least three lines.
        QVERIFY(title->height() >= 3 * title->fontMetrics().lineSpacing());
        QCOMPARE(panel_->window()->width(), width);
    }
};

} // namespace lyre::test

// Expands to the test's main function for this test class.
LYRE_WIDGET_TEST_MAIN(lyre::test::InspectorTest)
#include "InspectorTest.moc"
