// Faults where the user exports, and quitting in the middle of things, in
// real document windows driven with real events: exports running in several
// windows when the user quits, a music library whose index another client
// has locked or that is damaged, a Music folder that can't be written and an
// export folder that is a plain file. Each shows a clear message where the
// user acted, leaves nothing partial and loses nothing.

#include "StressSupport.h"
#include "WidgetTestMain.h"

#include "MediaProbe.h"
#include "ReadOnlyFolder.h"

#include "app/AppDelegate.h"
#include "library/LibraryWorkspace.h"
#include "library/MusicLibrary.h"
#include "library/Sqlite.h"
#include "ui/Storyboard.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <optional>

using namespace lyre;
using namespace lyre::test;

namespace {

QString home() { return UserDatabase::homeDirectory(); }
QString libraryFolder() { return home() + QStringLiteral("/Library"); }

// Every file under the folder, with its size.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.filePath().mid(folder.size() + 1) + QStringLiteral(" (%1)").arg(it.fileInfo().size());
    }
    files.sort();
    return files;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files of the windows that the restoration archive holds.
QStringList savedWindows()
{
    QStringList files;
    const QJsonObject archive = QJsonDocument::fromJson(contentsOf(Application::shared().restoration().archivePath())).object();
    for (const QJsonValue& window : archive.value(QStringLiteral("windows")).toArray())
        files << QFileInfo(window.toObject().value(QStringLiteral("file")).toString()).fileName();
    files.sort();
    return files;
}

// The library shows nothing on the desktop either.
class SilentLibraryWorkspace final : public LibraryWorkspace {
public:
    void activate() override {}
    void revealTrack(qint64, const QString&) override {}
};

} // namespace

class FaultTest : public QObject {
    Q_OBJECT

    QTemporaryDir sources_;
    std::unique_ptr<QObject> applicationScene_; // the delegate and the menus of every window
    std::optional<OpenPanelProbe> panel_;       // launching with no window offers it

    AppDelegate* delegate() const { return qobject_cast<AppDelegate*>(applicationScene_.get()); }

    // Launches with the files as the command line gives them.
    std::vector<DocumentWindow> launch(const QStringList& paths)
    {
        QList<Url> urls;
        for (const QString& path : paths)
            urls << Url::fileURLWithPath(path);
        Application::shared().setDelegate(delegate());
        Application::shared().finishLaunching(urls);
        std::vector<DocumentWindow> windows;
        for (const QString& path : paths) {
            windows.emplace_back(qobject_cast<Document*>(DocumentController::shared().documentForURL(Url::fileURLWithPath(path))));
            if (!windows.back().window || !QTest::qWaitForWindowExposed(windows.back().window))
                windows.back().playerView = nullptr;
        }
        return windows;
    }

    // Quit from the window's menu bar, as the user does.
    static void quitFrom(const DocumentWindow& w)
    {
        QVERIFY(w.chooseQuit());
        // With exports running the window asks first; the user confirms.
        if (AudioExporter::hasRunningExports()) {
            QVERIFY(spinUntil([&] { return w.sheet() != nullptr; }));
            QMessageBox* sheet = w.sheet();
            const auto buttons = sheet->buttons();
            const auto confirm = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* button) {
                return button->text() == QLatin1String("Quit");
            });
            QVERIFY(confirm != buttons.end());
            QTest::mouseClick(*confirm, Qt::LeftButton);
        }
        QVERIFY(spinUntil([] { return Application::shared().isTerminating(); }));
    }

private slots:
    void initTestCase()
    {
        prepareShell();
        QVERIFY(sources_.isValid());
        QVERIFY(QFileInfo::exists(shellFixture(QStringLiteral("ten-minutes.flac"))));
        applicationScene_ = Storyboard::main().instantiateControllerWithIdentifier(QStringLiteral("Application"));
        QVERIFY(delegate());
        panel_.emplace();
        Workspace::setShared(std::make_shared<SilentWorkspace>());
        LibraryWorkspace::setShared(std::make_shared<SilentLibraryWorkspace>());
    }

    void cleanupTestCase()
    {
        Workspace::setShared(nullptr);
        LibraryWorkspace::setShared(nullptr);
        Application::shared().setMainMenu({});
        panel_.reset();
    }

    void init()
    {
        QDir(musicFolder()).removeRecursively();
        QDir(libraryFolder()).removeRecursively();
        MusicLibrary::setLocationForTesting(libraryFolder());
        UserDefaults::standard().setValue(false, UserDefaultKeys::addToItunes);
    }

    void cleanup()
    {
        resetShell();
        MusicLibrary::setLocationForTesting({});
    }

    // The exports that run are cancelled and leave nothing; the one that had
    // finished stays whole; every window is kept for the next launch.
    void quittingWhileWindowsExportLeavesNoPartialFileAndKeepsEveryWindow()
    {
        const QStringList paths{copyAs(QStringLiteral("flac16.flac"), sources_.path(), QStringLiteral("Finished.flac")),
                                shellFixture(QStringLiteral("ten-minutes.flac")),
                                shellFixture(QStringLiteral("ten-minutes-523.mp2")),
                                shellFixture(QStringLiteral("ten-minutes-659.mp2"))};
        const std::vector<DocumentWindow> windows = launch(paths);
        for (const DocumentWindow& w : windows)
            QVERIFY(w.isComplete());

        QVERIFY(windows[0].exportThroughTheChooser(1));
        QVERIFY(windows[0].waitForExportEnd());
        const QString finished = windows[0].exportView->outputPath();
        QCOMPARE(probe(finished)["duration_ts"].toInt(), FixtureFrames);
        for (std::size_t i = 1; i < 4; ++i) {
            QVERIFY(windows[i].exportThroughTheChooser(int(i % 2)));
            QVERIFY(windows[i].showsExportTab());
        }
        for (std::size_t i = 1; i < 4; ++i)
            QVERIFY(spinUntil([&] { return windows[i].exportStatus().startsWith(QLatin1String("Exporting (")); }));
        QCOMPARE(QDir(exportFolder()).entryList(QDir::Files).size(), 4);

        quitFrom(windows[3]);
        QCOMPARE(QDir(exportFolder()).entryList(QDir::Files), QStringList{QStringLiteral("Finished.m4a")});
        QCOMPARE(probe(finished)["duration_ts"].toInt(), FixtureFrames);
        QCOMPARE(savedWindows(),
                 (QStringList{"Finished.flac", "ten-minutes-523.mp2", "ten-minutes-659.mp2", "ten-minutes.flac"}));
        for (std::size_t i = 1; i < 4; ++i)
            QVERIFY(spinUntil([&] { return windows[i].exportStatus() == QLatin1String("Export cancelled"); }));
    }

    void aFaultWhereTheUserExportsIsSaidThereAndLosesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message"); // what the sheet or the library note begins with
        QTest::addColumn<QString>("reason");  // and what it ends with
        QTest::newRow("a Music folder that can't be written")
            << "music read-only" << "Couldn't create the folder “%1/Music/Lyre”" << "Permission denied";
        QTest::newRow("an export folder that can't be written")
            << "export read-only" << "Couldn't create the file “%1/Music/Lyre/flac16.m4a”" << "Permission denied";
        QTest::newRow("an export folder that is a plain file")
            << "export plain file" << "Couldn't create the file “%1/Music/Lyre/flac16.m4a”" << "Not a directory";
        QTest::newRow("a library index another client has locked")
            << "index locked" << "Couldn't add “flac16.m4a” to the music library: " << "locked";
        QTest::newRow("a damaged library index")
            << "index damaged" << "Couldn't add “flac16.m4a” to the music library: " << "";
    }
    void aFaultWhereTheUserExportsIsSaidThereAndLosesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        const bool library = fault.startsWith(QLatin1String("index"));
        UserDefaults::standard().setValue(library, UserDefaultKeys::addToItunes);
        QDir().mkpath(musicFolder());
        std::optional<ReadOnlyFolder> readOnly;
        std::optional<sqlite::Database> otherClient;
        const QByteArray damage(4096, 'x');
        if (fault == QLatin1String("music read-only")) {
            readOnly.emplace(musicFolder());
        } else if (fault == QLatin1String("export read-only")) {
            QDir().mkpath(exportFolder());
            readOnly.emplace(exportFolder());
        } else if (fault == QLatin1String("export plain file")) {
            QFile file(exportFolder());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own file");
        } else if (fault == QLatin1String("index locked")) {
            MusicLibrary::open(libraryFolder())->setCopiesFilesToMediaFolder(true);
            otherClient.emplace(sqlite::Database::open(libraryFolder() + QStringLiteral("/Library.sqlite")));
            otherClient->execute("BEGIN EXCLUSIVE");
        } else {
            QDir().mkpath(libraryFolder());
            QFile index(libraryFolder() + QStringLiteral("/Library.sqlite"));
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write(damage);
        }
        if (readOnly)
            QVERIFY2(readOnly->isSet(), "the folder could still be written");
        const QStringList musicBefore = filesUnder(musicFolder());

        const std::vector<DocumentWindow> windows = launch({fixture(QStringLiteral("flac16.flac"))});
        const DocumentWindow& w = windows[0];
        QVERIFY(w.isComplete());
        QTest::mouseClick(w.player("playPauseButton"), Qt::LeftButton);
        QVERIFY(w.exportThroughTheChooser(1));
        readOnly.reset(); // what follows runs elsewhere than this thread's export set-up

        QString said;
        if (library) {
            // The export is whole and stays where it was written; the note beside the status says why.
            QVERIFY(w.waitForExportEnd());
            QCOMPARE(w.exportStatus(), QStringLiteral("File exported successfully"));
            QVERIFY(spinUntil([&] { return !w.libraryNote().isEmpty(); }));
            said = w.libraryNote();
            QCOMPARE(w.exportView->outputPath(), exportFolder() + QStringLiteral("/flac16.m4a"));
            QCOMPARE(probe(w.exportView->outputPath())["duration_ts"].toInt(), FixtureFrames);
            QVERIFY(!w.exportView->fileWasAddedToItunes());
        } else {
            // A sheet on the window; the window stays on the player tab, paused.
            QMessageBox* sheet = w.sheet();
            QVERIFY(sheet);
            QCOMPARE(sheet->windowModality(), Qt::WindowModal);
            said = sheet->text();
            QVERIFY2(sheet->informativeText() != said, "the sheet says it twice");
            QVERIFY(!w.showsExportTab());
            QVERIFY(!w.player()->playing());
            QCOMPARE(filesUnder(musicFolder()), musicBefore);
            QTest::mouseClick(sheet->button(QMessageBox::Ok), Qt::LeftButton);
            QVERIFY(spinUntil([&] { return !w.sheet(); }));
        }
        QVERIFY2(said.startsWith(message.arg(home())), qPrintable(said));
        QVERIFY2(said.endsWith(reason), qPrintable(said));

        quitFrom(w);
        QCOMPARE(savedWindows(), QStringList{QStringLiteral("flac16.flac")});
        if (fault == QLatin1String("export plain file"))
            QCOMPARE(contentsOf(exportFolder()), QByteArray("the user's own file"));
        if (fault == QLatin1String("index damaged"))
            QCOMPARE(contentsOf(libraryFolder() + QStringLiteral("/Library.sqlite")), damage);
        if (otherClient) {
            // The library took nothing: no track, no copy.
            otherClient->execute("ROLLBACK");
            auto opened = MusicLibrary::open(libraryFolder());
            for (qint64 source : opened->sourceIds())
                for (qint64 playlist : opened->playlistIds(source))
                    QVERIFY(opened->trackIds(playlist).empty());
            QVERIFY(filesUnder(MusicLibrary::mediaFolder()).isEmpty());
        }
        if (!library)
            QCOMPARE(filesUnder(musicFolder()), musicBefore);
    }
};

LYRE_WIDGET_TEST_MAIN(FaultTest)
#include "FaultTest.moc"
