// A second launch hands its files to the running instance and exits. This
// process is the running instance; the built lyre is started as the second.
// The child is started before any player exists here, so no thread of ours
// runs when the process forks.

#include "ChildProcess.h"
#include "ShellTestSupport.h"
#include "WidgetTestMain.h"
#include "app/AppDelegate.h"
#include "ui/Application.h"
#include "ui/InstanceChannel.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

using namespace lyre;
using namespace lyre::test;

class SecondLaunchTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;

private slots:
    void aSecondLaunchOpensItsFileInTheFirstInstance()
    {
        prepareShell();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        InstanceChannel channel;
        QVERIFY(channel.listen([](const QList<Url>& files) { Application::shared().openFiles(files); }));

        QProcess second;
        second.setWorkingDirectory(QFileInfo(fixture(QStringLiteral("flac16.flac"))).absolutePath());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        endWithThisProcess(second);
        second.start(QStringLiteral(LYRE_BINARY), {QStringLiteral("flac16.flac")}); // relative to its folder
        // This event loop answers the second launch while it waits.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_COMPARE(DocumentController::shared().documents().size(), 1);
        DocumentBase* document = DocumentController::shared().documents().first();
        QCOMPARE(document->fileURL().path(), QFileInfo(fixture(QStringLiteral("flac16.flac"))).absoluteFilePath());
        QVERIFY(windowOf(document)->isVisible());
        closeAllDocuments();
    }

    // A running instance that is busy keeps its socket: the launch does not
    // take its place (which would leave two instances and orphan the first).
    void aLaunchNeverTakesTheSocketOfAnInstanceThatDoesNotAnswer()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("busy.instance"));
        QCOMPARE(InstanceChannel(path).sendToRunningInstance({}, 200), InstanceChannel::Handoff::NoInstance);
        QLocalServer busy; // accepts, and never answers while this thread waits
        QVERIFY(busy.listen(path));
        QCOMPARE(InstanceChannel(path).sendToRunningInstance({}, 200), InstanceChannel::Handoff::NoAnswer);
        QVERIFY(QFileInfo::exists(path));
    }
};

LYRE_WIDGET_TEST_MAIN(SecondLaunchTest)
#include "SecondLaunchTest.moc"
