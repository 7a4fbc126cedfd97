// The export progress view in a window of its own, composed as a document
// window is (a tab view controller with the player tab first and the export
// view second), running real exports of the media fixtures with real
// clicks on its buttons. The music library is a real one in the test's
// home; the file manager and the library's desktop side record what they
// are asked to show.

#include "EventLoop.h"
#include "FailingReads.h"
#include "FileSizeLimit.h"
#include "MediaProbe.h"
#include "WidgetTestMain.h"

#include "AudioExporter.h"
#include "AudioPlayer.h"
#include "ExportViewController.h"
#include "app/Identifiers.h"
#include "audio/AudioFile.h"
#include "core/FileManager.h"
#include "core/UserDefaults.h"
#include "library/LibraryWorkspace.h"
#include "library/MusicLibrary.h"
#include "ui/Appearance.h"
#include "ui/ProgressIndicator.h"
#include "ui/TabViewController.h"
#include "ui/VisualEffectView.h"
#include "ui/WindowController.h"
#include "ui/Workspace.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <mutex>
#include <thread>

using namespace lyre;

namespace {

constexpr int ExportTimeoutMs = 120000;

QString fixture(const QString& name)
{
    return qEnvironmentVariable("LYRE_FIXTURES") + QLatin1Char('/') + name;
}

QString exportFolder()
{
    return UserDatabase::homeDirectory() + QStringLiteral("/Music/Lyre");
}

// The file manager: records which files it is asked to show.
class RecordingWorkspace final : public DesktopWorkspace {
public:
    std::vector<std::pair<QString, QString>> selected;
    bool selectFile(const QString& path, const QString& rootPath) override
    {
        selected.emplace_back(path, rootPath);
        return true;
    }
};

// The library's desktop side: records the tracks it is asked to show.
class RecordingLibraryWorkspace final : public LibraryWorkspace {
public:
    void activate() override {}
    void revealTrack(qint64, const QString& path) override
    {
        std::scoped_lock lock(mutex_);
        revealed_.push_back(path);
    }
    std::vector<QString> revealed() const
    {
        std::scoped_lock lock(mutex_);
        return revealed_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<QString> revealed_; // guarded by mutex_
};

// Notes the end of an export that the test runs without a view.
struct FinishRecorder final : AudioExporterDelegate {
    bool finished = false;
    void audioExporterDidProgress(float) override {}
    void audioExporterDidFinish(AudioExporter&, std::optional<ExportError>) override { finished = true; }
};

// The fixture's length in frames: an export that is whole has as many.
constexpr int FixtureFrames = 101430; // 2.3 s at 44.1 kHz

// A document window's content without the document: the player tab (a plain
// view; the export view never looks at it) and the export view.
struct ExportWindow {
    std::unique_ptr<WindowController> controller = std::make_unique<WindowController>();
    TabViewController* tabs = nullptr;
    ExportViewController* view = nullptr;

    ExportWindow()
    {
        auto tabController = std::make_unique<TabViewController>();
        tabController->setTabStyle(TabViewController::TabStyle::Hidden);
        tabController->addTabViewItem(std::make_unique<ViewController>(), QStringLiteral("Player"));
        auto exportView = std::make_unique<ExportViewController>();
        view = exportView.get();
        tabController->addTabViewItem(std::move(exportView), QStringLiteral("Export"));
        tabs = tabController.get();
        controller->setContentViewController(std::move(tabController));
        controller->showWindow();
    }

    template <typename T>
    T* child(const char* name) const
    {
        return view->view()->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* actionButton() const { return child<QPushButton>("actionButton"); }
    QPushButton* revealButton() const { return child<QPushButton>("revealButton"); }
    QString status() const { return child<QLabel>("statusLabel")->text(); }
    // The note on the library beside the status; empty while it is hidden.
    QString libraryNote() const
    {
        const QLabel* label = child<QLabel>("libraryLabel");
        return label->isVisible() ? label->text() : QString();
    }
    double bar() const { return child<ProgressIndicator>("progressIndicator")->doubleValue(); }

    // Exports to the end and clicks Done; answers the exported file.
    QString exportOnceAndGoBack(const AudioPlayer& player, std::uint32_t format) const
    {
        if (!exportToEnd(player, format))
            return {};
        QTest::mouseClick(actionButton(), Qt::LeftButton);
        return view->outputPath();
    }
    // The end of an export that left no file, after one that wrote `last`:
    // a cancelled one with the bar full, a failed one with its reason and
    // the bar empty.
    void verifyEndWithoutFile(const QString& text, const QString& last) const
    {
        QCOMPARE(status(), text);
        QCOMPARE(actionButton()->text(), QStringLiteral("Done"));
        if (text == QLatin1String("Export cancelled")) {
            QCOMPARE(bar(), 1.0);
            QCOMPARE(libraryNote(), QString());
        } else {
            QCOMPARE(bar(), 0.0);
            QVERIFY(!libraryNote().isEmpty());
        }
        QVERIFY(!revealButton()->isEnabled());
        QCOMPARE(view->outputPath(), last);
        QVERIFY(!view->fileWasAddedToItunes());
        QCOMPARE(QDir(exportFolder()).entryList(QDir::Files), QStringList{QFileInfo(last).fileName()});
        QVERIFY(view->actionTarget().expired());
    }

    bool waitForEnd() const
    {
        return test::spinUntil([this] { return actionButton()->text() == QLatin1String("Done"); }, ExportTimeoutMs);
    }
    // Starts an export as the chooser does and waits for its end.
    bool exportToEnd(const AudioPlayer& player, std::uint32_t format) const
    {
        view->exportFileFromPlayer(player, format);
        return waitForEnd();
    }
};

} // namespace

class ExportViewTest : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingWorkspace> workspace_;
    std::shared_ptr<RecordingLibraryWorkspace> libraryWorkspace_;
    std::shared_ptr<AudioPlayer> player_;

    static QString libraryFolder() { return UserDatabase::homeDirectory() + QStringLiteral("/Library"); }
    static void setAddToItunes(bool add) { UserDefaults::standard().setValue(add, UserDefaultKeys::addToItunes); }
    static std::unique_ptr<MusicLibrary> openLibrary(bool copies)
    {
        auto library = MusicLibrary::open(libraryFolder());
        library->setCopiesFilesToMediaFolder(copies);
        return library;
    }
    // The locations of the library's tracks, in its order.
    static QStringList trackLocations()
    {
        QStringList locations;
        auto library = MusicLibrary::open(libraryFolder());
        for (qint64 source : library->sourceIds())
            for (qint64 playlist : library->playlistIds(source))
                for (qint64 track : library->trackIds(playlist))
                    locations << library->trackLocation(track).toUrl().toLocalFile();
        return locations;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(fixture(QStringLiteral("flac16.flac"))));
        player_ = AudioPlayer::create(Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac"))));
    }

    void init()
    {
        QDir(exportFolder()).removeRecursively();
        QDir(libraryFolder()).removeRecursively();
        QDir(MusicLibrary::mediaFolder()).removeRecursively();
        MusicLibrary::setLocationForTesting(libraryFolder());
        workspace_ = std::make_shared<RecordingWorkspace>();
        Workspace::setShared(workspace_);
        libraryWorkspace_ = std::make_shared<RecordingLibraryWorkspace>();
        LibraryWorkspace::setShared(libraryWorkspace_);
        setAddToItunes(false);
    }

    void cleanup()
    {
        Workspace::setShared(nullptr);
        LibraryWorkspace::setShared(nullptr);
        MusicLibrary::setLocationForTesting({});
    }

    void progressShowsTheTruncatedPercentageAndTheShareItself_data()
    {
        QTest::addColumn<float>("share");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0f << "Exporting (0%)";
        QTest::newRow("0.42") << 0.42f << "Exporting (42%)";
        QTest::newRow("0.53 is 52.99… in single precision") << 0.53f << "Exporting (52%)";
        QTest::newRow("0.59 is 58.99… in single precision") << 0.59f << "Exporting (58%)";
        QTest::newRow("0.29 is 29 in single precision, 28.99… in double") << 0.29f << "Exporting (29%)";
        QTest::newRow("0.995 is not yet 100") << 0.995f << "Exporting (99%)";
        QTest::newRow("end of the file") << 1.0f << "Exporting (100%)";
    }
    void progressShowsTheTruncatedPercentageAndTheShareItself()
    {
        QFETCH(float, share);
        QFETCH(QString, text);
        ExportWindow window;
        window.tabs->setSelectedTabViewItemIndex(1);

        window.view->audioExporterDidProgress(share);

        QCOMPARE(window.status(), text);
        QCOMPARE(window.bar(), double(share));
    }

    void aSuccessfulExportWithoutTheLibraryRevealsTheFileInTheFileManager_data()
    {
        QTest::addColumn<std::uint32_t>("format");
        QTest::addColumn<QString>("codec");
        QTest::newRow("AAC") << kAudioFormatMPEG4AAC << "aac";
        QTest::newRow("Apple Lossless") << kAudioFormatAppleLossless << "alac";
    }
    void aSuccessfulExportWithoutTheLibraryRevealsTheFileInTheFileManager()
    {
        QFETCH(std::uint32_t, format);
        QFETCH(QString, codec);
        ExportWindow window;

        window.view->exportFileFromPlayer(*player_, format);
        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 1);
        QCOMPARE(window.actionButton()->text(), QStringLiteral("Cancel"));
        QVERIFY(!window.revealButton()->isEnabled());
        setAddToItunes(true); // read when the export started: too late for it
        QVERIFY(window.waitForEnd());

        const QString exported = exportFolder() + QStringLiteral("/flac16.m4a");
        QCOMPARE(window.status(), QStringLiteral("File exported successfully"));
        QCOMPARE(window.bar(), 1.0);
        QVERIFY(window.revealButton()->isEnabled());
        QCOMPARE(window.view->outputPath(), exported);
        QVERIFY(!window.view->fileWasAddedToItunes());
        const auto written = test::probe(exported);
        QCOMPARE(written["codec_name"], codec);
        QCOMPARE(written["duration_ts"].toInt(), FixtureFrames);

        QTest::mouseClick(window.revealButton(), Qt::LeftButton);
        QCOMPARE(workspace_->selected.size(), std::size_t(1));
        QCOMPARE(workspace_->selected[0].first, exported);
        QCOMPARE(workspace_->selected[0].second, exported);
        QTest::qWait(50); // an add scheduled by mistake would have run by now
        QVERIFY(!QFileInfo::exists(libraryFolder()));

        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 0);
    }

    void aCancelledExportEndsWithDoneAFullBarAndNoReveal()
    {
        ExportWindow window;
        const QString first = window.exportOnceAndGoBack(*player_, kAudioFormatAppleLossless);
        QVERIFY(!first.isEmpty());

        // The second export starts from the appearing steps and is cancelled
        // before its finish call can have arrived.
        window.view->exportFileFromPlayer(*player_, kAudioFormatAppleLossless);
        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 1);
        QCOMPARE(window.actionButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(window.status(), QString());
        QCOMPARE(window.bar(), 0.0);
        QVERIFY(!window.revealButton()->isEnabled());
        const std::weak_ptr<AudioExporter> exporter = window.view->actionTarget();
        QVERIFY(!exporter.expired());
        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        QVERIFY(window.waitForEnd());

        window.verifyEndWithoutFile(QStringLiteral("Export cancelled"), first);
        // Nothing of the open window keeps the exporter once its end is in.
        QVERIFY(test::spinUntil([&] { return exporter.expired(); }));
        QTest::mouseClick(window.actionButton(), Qt::LeftButton); // Done, not the gone exporter's cancel
        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 0);
    }

    void aFailedWriteShowsExportFailedAndKeepsTheLastFile()
    {
        ExportWindow window;
        const QString first = window.exportOnceAndGoBack(*player_, kAudioFormatAppleLossless);
        QVERIFY(!first.isEmpty());

        bool ended = false;
        {
            test::FileSizeLimit limit(32 * 1024);
            QVERIFY(limit.isSet());
            ended = window.exportToEnd(*player_, kAudioFormatAppleLossless);
        }
        QVERIFY(ended);
        window.verifyEndWithoutFile(QStringLiteral("Export failed"), first);
        QVERIFY2(window.libraryNote().startsWith(QStringLiteral("Couldn't write the file: ")),
                 qPrintable(window.libraryNote()));
    }

    // A source that fails to be read halfway is no export: nothing goes to
    // the library, and the window says why under "Export failed".
    void aReadErrorShowsExportFailedWithItsReasonAndAddsNothing()
    {
        openLibrary(false);
        ExportWindow window;
        const QString first = window.exportOnceAndGoBack(*player_, kAudioFormatAppleLossless);
        QVERIFY(!first.isEmpty());
        setAddToItunes(true);

        const QString source = fixture(QStringLiteral("flac16.flac"));
        bool ended = false;
        {
            test::FailingReads failing(source, QFileInfo(source).size() / 2);
            ended = window.exportToEnd(*player_, kAudioFormatAppleLossless);
        }
        QVERIFY(ended);
        window.verifyEndWithoutFile(QStringLiteral("Export failed"), first);
        QCOMPARE(window.libraryNote(), QStringLiteral("Couldn't read the file: Input/output error"));
        QCOMPARE(trackLocations(), QStringList());

        // Done takes the reason away with the export.
        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        QCOMPARE(window.libraryNote(), QString());
    }

    void anExportTheLibraryCopiesIsRevealedThereAndALaterOneInTheFileManager()
    {
        openLibrary(true);
        setAddToItunes(true);
        ExportWindow window;
        QVERIFY(window.exportToEnd(*player_, kAudioFormatMPEG4AAC));
        const QString exported = exportFolder() + QStringLiteral("/flac16.m4a");
        QVERIFY(test::spinUntil([&] { return window.view->fileWasAddedToItunes(); }));

        const QString copy = window.view->outputPath();
        QVERIFY2(copy.startsWith(MusicLibrary::mediaFolder() + QLatin1Char('/')), qPrintable(copy));
        QCOMPARE(test::probe(copy)["codec_name"], QStringLiteral("aac"));
        QVERIFY(!QFileInfo::exists(exported));
        QCOMPARE(trackLocations(), QStringList{copy});

        QTest::mouseClick(window.revealButton(), Qt::LeftButton);
        QVERIFY(test::spinUntil([&] { return !libraryWorkspace_->revealed().empty(); }));
        QCOMPARE(libraryWorkspace_->revealed(), std::vector<QString>{copy});
        QVERIFY(workspace_->selected.empty());

        // A cancelled export leaves the copy as the file of the latest one.
        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        window.view->exportFileFromPlayer(*player_, kAudioFormatMPEG4AAC);
        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        QVERIFY(window.waitForEnd());
        QCOMPARE(window.status(), QStringLiteral("Export cancelled"));
        QVERIFY(!window.revealButton()->isEnabled());
        QCOMPARE(window.view->outputPath(), copy);
        QVERIFY(window.view->fileWasAddedToItunes());

        // With the setting off the next export stays where it was written.
        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        setAddToItunes(false);
        QVERIFY(window.exportToEnd(*player_, kAudioFormatMPEG4AAC));
        QCOMPARE(window.view->outputPath(), exported);
        QVERIFY(!window.view->fileWasAddedToItunes());
        QTest::mouseClick(window.revealButton(), Qt::LeftButton);
        QCOMPARE(workspace_->selected.size(), std::size_t(1));
        QCOMPARE(workspace_->selected[0].first, exported);
        QCOMPARE(trackLocations(), QStringList{copy});
    }

    void anExportTheLibraryKeepsInPlaceIsRevealedInTheFileManager()
    {
        openLibrary(false);
        setAddToItunes(true);
        ExportWindow window;
        QVERIFY(window.exportToEnd(*player_, kAudioFormatAppleLossless));
        const QString exported = exportFolder() + QStringLiteral("/flac16.m4a");
        QVERIFY(test::spinUntil([&] { return !trackLocations().isEmpty(); }));

        QCOMPARE(trackLocations(), QStringList{exported});
        QCOMPARE(window.view->outputPath(), exported);
        QVERIFY(!window.view->fileWasAddedToItunes());
        QCOMPARE(test::probe(exported)["codec_name"], QStringLiteral("alac"));

        QCOMPARE(window.libraryNote(), QString());

        QTest::mouseClick(window.revealButton(), Qt::LeftButton);
        QCOMPARE(workspace_->selected.size(), std::size_t(1));
        QCOMPARE(workspace_->selected[0].first, exported);
        QTest::qWait(50);
        QVERIFY(libraryWorkspace_->revealed().empty());
    }

    void theLibraryIsAskedOnlyOnceTheEndCallHasReturned()
    {
        openLibrary(false);
        // An export run to its end for a delegate of the test's, so that the
        // view's end call can be made by hand and looked at as it returns.
        const auto recorder = std::make_shared<FinishRecorder>();
        const auto exporter = AudioExporter::create(player_->url(), *player_->audioStreamIndex(), kAudioFormatAppleLossless);
        exporter->setDelegate(recorder);
        exporter->setAddToItunes(true);
        exporter->exportAudio();
        QVERIFY(test::spinUntil([&] { return recorder->finished; }, ExportTimeoutMs));
        ExportWindow window;
        window.tabs->setSelectedTabViewItemIndex(1);

        window.view->audioExporterDidFinish(*exporter, std::nullopt);

        QCOMPARE(window.status(), QStringLiteral("File exported successfully"));
        QVERIFY(window.revealButton()->isEnabled());
        QCOMPARE(window.view->outputPath(), exporter->outputPath());
        QVERIFY(trackLocations().isEmpty());
        QVERIFY(test::spinUntil([&] { return !trackLocations().isEmpty(); }));
        QCOMPARE(trackLocations(), QStringList{exporter->outputPath()});
    }

    void anExportTheLibraryCannotTakeSaysWhyAndStaysWhereItWasWritten()
    {
        QDir().mkpath(libraryFolder());
        QFile damaged(libraryFolder() + QStringLiteral("/Library.sqlite"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x')); // not a database
        damaged.close();
        setAddToItunes(true);
        ExportWindow window;
        // A minimum size of the window's own, as the document window's scene
        // gives it, keeps the layout from growing the window for the note.
        Window* frame = window.controller->window();
        frame->setMinimumSize(frame->size());
        const QSize before = frame->size();
        QVERIFY(window.exportToEnd(*player_, kAudioFormatAppleLossless));
        QVERIFY(test::spinUntil([&] { return !window.libraryNote().isEmpty(); }));
        const QLabel* note = window.child<QLabel>("libraryLabel");
        QVERIFY(test::spinUntil([&] { return note->height() >= note->heightForWidth(note->width()); }));
        QVERIFY(note->width() <= frame->width());

        const QString exported = exportFolder() + QStringLiteral("/flac16.m4a");
        QCOMPARE(window.status(), QStringLiteral("File exported successfully"));
        QVERIFY2(window.libraryNote().startsWith(QStringLiteral("Couldn't add “flac16.m4a” to the music library: ")),
                 qPrintable(window.libraryNote()));
        QCOMPARE(window.view->outputPath(), exported);
        QVERIFY(!window.view->fileWasAddedToItunes());
        QCOMPARE(test::probe(exported)["codec_name"], QStringLiteral("alac"));
        QTest::mouseClick(window.revealButton(), Qt::LeftButton);
        QCOMPARE(workspace_->selected.size(), std::size_t(1));
        QCOMPARE(workspace_->selected[0].first, exported);

        // Back on the player tab, the window gives back the note's room.
        QVERIFY(frame->height() > before.height());
        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        QVERIFY(test::spinUntil([&] { return frame->size() == before; }));

        // The next export starts without the old note.
        setAddToItunes(false);
        window.view->exportFileFromPlayer(*player_, kAudioFormatAppleLossless);
        QCOMPARE(window.libraryNote(), QString());
        QTest::mouseClick(window.actionButton(), Qt::LeftButton);
        QVERIFY(window.waitForEnd());
    }

    void closingTheWindowDuringAnExportLetsItWriteTheWholeFile()
    {
        auto window = std::make_unique<ExportWindow>();
        window->view->exportFileFromPlayer(*player_, kAudioFormatAppleLossless);
        std::weak_ptr<AudioExporter> exporter = window->view->actionTarget();
        QString outputPath;
        const AudioExporterDelegate* view = window->view;
        {
            const auto running = exporter.lock();
            QVERIFY(running);
            QCOMPARE(running->delegate().get(), view);
            outputPath = running->outputPath();
        }

        window->controller->close();
        window.reset(); // the window, its tabs and the export view are gone

        if (const auto running = exporter.lock())
            QVERIFY(running->delegate().get() != view); // nothing can reach the closed view
        QVERIFY(test::spinUntil([&] { return exporter.expired(); }, ExportTimeoutMs));
        const auto written = test::probe(outputPath);
        QCOMPARE(written["codec_name"], QStringLiteral("alac"));
        QCOMPARE(written["duration_ts"].toInt(), FixtureFrames);
    }

    void theBackgroundFollowsTheAppearanceSetting()
    {
        ExportWindow window;
        window.tabs->setSelectedTabViewItemIndex(1);
        auto* background = window.child<VisualEffectView>("visualEffectView");

        UserDefaults::standard().setValue(Appearance::nameVibrantLight, UserDefaultKeys::appearance);
        QCOMPARE(background->appearance(), Appearance::named(Appearance::nameVibrantLight));
        // A write on another thread reaches the view through the main thread.
        std::thread([] {
            UserDefaults::standard().setValue(Appearance::nameVibrantDark, UserDefaultKeys::appearance);
        }).join();
        QVERIFY(test::spinUntil([&] { return background->appearance() == Appearance::named(Appearance::nameVibrantDark); }));
    }
};

LYRE_WIDGET_TEST_MAIN(ExportViewTest)
#include "ExportViewTest.moc"
