// Many files handed over at once (by a second launch, the command line or
// the open panel): those that fail share one message, and the event loop
// keeps turning while they open.

#include "ShellTestSupport.h"
#include "WidgetTestMain.h"
#include "ui/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace lyre;
using namespace lyre::test;

namespace {

// Files named like media that hold none.
QList<Url> unreadableFiles(const QTemporaryDir& folder, int count)
{
    QList<Url> urls;
    for (int i = 1; i <= count; ++i) {
        const QString path = folder.filePath(QStringLiteral("song%1.mp3").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not a song");
        urls.append(Url::fileURLWithPath(path));
    }
    return urls;
}

QList<QMessageBox*> visibleMessageBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

void closeMessageBoxes()
{
    for (QMessageBox* box : visibleMessageBoxes())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class ManyFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareShell(); }
    void cleanup()
    {
        closeMessageBoxes();
        DocumentController::shared().setOpeningSliceForTesting(50);
        resetShell();
    }

    void theFilesThatFailTogetherShareOneMessage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("named"); // the end of the message's list
        QTest::newRow("two") << 2 << "“song1.mp3”, “song2.mp3”.";
        QTest::newRow("seven") << 7 << "“song5.mp3” and 2 more.";
        QTest::newRow("two thousand") << 2000 << "“song1.mp3”, “song2.mp3”, “song3.mp3”, “song4.mp3”, “song5.mp3” and 1995 more.";
    }
    void theFilesThatFailTogetherShareOneMessage()
    {
        QFETCH(int, count);
        QFETCH(QString, named);
        QTemporaryDir folder;
        QList<Url> urls = unreadableFiles(folder, count);
        urls.insert(1, Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac")))); // one that opens
        bool done = false;
        DocumentController::shared().openDocuments(urls, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60'000);

        QCOMPARE(DocumentController::shared().documents().size(), 1);
        const QList<QMessageBox*> boxes = visibleMessageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(), QStringLiteral("%1 documents could not be opened.").arg(count));
        QVERIFY2(boxes.first()->informativeText().endsWith(named), qPrintable(boxes.first()->informativeText()));
    }

    // A launch's few files are open when launching finishes, however long
    // each takes (here the slice of time is none at all).
    void aFewFilesAreAllTriedBeforeTheHandOffReturns()
    {
        DocumentController::shared().setOpeningSliceForTesting(0);
        QTemporaryDir folder;
        QList<Url> urls = unreadableFiles(folder, 15);
        urls.append(Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac"))));
        bool done = false;
        DocumentController::shared().openDocuments(urls, [&done] { done = true; });
        QVERIFY(done);
        QCOMPARE(DocumentController::shared().documents().size(), 1);
        QCOMPARE(visibleMessageBoxes().size(), 1);
    }

    // One file a turn here after the first sixteen, so that turns of the
    // loop surely come between files; the files of a later hand-off wait for
    // those of the first.
    void theEventLoopTurnsWhileManyFilesOpen()
    {
        DocumentController::shared().setOpeningSliceForTesting(0);
        QTemporaryDir folder;
        const QList<Url> urls = unreadableFiles(folder, 300);
        QStringList finished;
        bool turned = false;
        QTimer::singleShot(0, this, [&] { turned = finished.isEmpty(); });
        DocumentController::shared().openDocuments(urls.mid(0, 200), [&] { finished << "first"; });
        DocumentController::shared().openDocuments(urls.mid(200), [&] { finished << "second"; });
        QVERIFY(finished.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60'000);
        QVERIFY(turned);
        QCOMPARE(finished, (QStringList{"first", "second"}));
        QCOMPARE(visibleMessageBoxes().size(), 2); // one for each hand-off
    }
};

LYRE_WIDGET_TEST_MAIN(ManyFilesTest)
#include "ManyFilesTest.moc"
