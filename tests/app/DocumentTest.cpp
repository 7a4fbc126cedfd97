// Documents and their windows: what is refused, what titles the window, how
// the window follows the settings, and what closing it lets go of.

#include "ShellTestSupport.h"
#include "SpecialFiles.h"
#include "WidgetTestMain.h"
#include "app/AppDelegate.h"
#include "app/Identifiers.h"
#include "core/UserDefaults.h"
#include "ui/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>

using namespace lyre;
using namespace lyre::test;

namespace {

// Notes, at the moment a window controller joins the document, whether every
// tab already has the document as its represented object.
class WindowControllerArrival : public QObject {
public:
    // The filter is installed at construction, so only controllers added after this point are
    // counted.
    explicit WindowControllerArrival(DocumentBase& document) : document_(document) { document.installEventFilter(this); }
    int arrivals = 0;
    bool everyTabBound = false;

protected:
    // This runs on ChildAdded, which the document receives when a child is parented to it. It
    // looks at the tabs at that moment and returns false each time, so the event still reaches the
    // document.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ChildAdded)
            return false;
        auto* controller = qobject_cast<WindowController*>(static_cast<QChildEvent*>(event)->child());
        auto* tabs = controller ? qobject_cast<TabViewController*>(controller->contentViewController()) : nullptr;
        if (!tabs)
            return false;
        ++arrivals;
        // An empty tab list counts as unbound, so the check can't pass vacuously. Every item must
        // then have the document as its represented object.
        everyTabBound = !tabs->tabViewItems().empty();
        for (const auto& item : tabs->tabViewItems())
            everyTabBound = everyTabBound && item.viewController->representedObject() == &document_;
        return false;
    }

private:
    DocumentBase& document_;
};

} // namespace

class DocumentTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    // Writes to the standard store, the store the windows opened in the test follow.
    static void setSetting(const QString& key, const QVariant& value) { UserDefaults::standard().setValue(value, key); }

private slots:
    void initTestCase() { prepareShell(); }

    // Runs after each test. It closes documents and any message boxes left over, and removes the
    // two settings tests change, so no test sees another's state.
    void cleanup()
    {
        closeAllDocuments();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget))
                widget->close();
        UserDefaults::standard().removeObjectForKey(UserDefaultKeys::appearance);
        UserDefaults::standard().removeObjectForKey(UserDefaultKeys::centerNewWindows);
    }

    // Every row copies the same mp3 under a different name, so only the name decides. The rows
    // cover three letter cases, a .vob that is not the last extension, and a name with no
    // extension.
    void vobFilesAreRefusedInAnyLetterCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("song.vob") << "song.vob" << true;
        QTest::newRow("SONG.VOB") << "SONG.VOB" << true;
        QTest::newRow("Song.Vob") << "Song.Vob" << true;
        QTest::newRow("song.vob.mp3") << "song.vob.mp3" << false;
        QTest::newRow("no extension") << "song" << false;
    }

    void vobFilesAreRefusedInAnyLetterCase()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const QString path = copyAs(QStringLiteral("cbr.mp3"), folder_.path(), name);
        Document document;
        // readFromURL either throws or returns. The row's refused flag says which is expected, and
        // each branch fails on the other outcome.
        try {
            document.readFromURL(Url::fileURLWithPath(path), QString());
            QVERIFY2(!refused, "read a file that should have been refused");
            QVERIFY(document.audioPlayer());
        } catch (const Error& error) {
            QVERIFY2(refused, qPrintable(error.description()));
            // A refusal must leave no player and carry exactly one userInfo entry, alongside the
            // fixed domain, code and recovery suggestion.
            QCOMPARE(error.domain(), Error::LyreDomain);
            QCOMPARE(error.code(), 123);
            QCOMPARE(error.recoverySuggestion(), QStringLiteral("Couldn't open file"));
            QCOMPARE(error.userInfo().size(), 1);
            QVERIFY(!document.audioPlayer());
        }
    }

    // Through the document machinery: a message box that shows the reason,
    // and no document.
    void aRefusedFileIsShownWithItsReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("vob") << "Song.Vob" << "Couldn't open file";
        QTest::newRow("no audio (the player's own reason)") << "video-only.mp4" << "No audio track found";
    }

    void aRefusedFileIsShownWithItsReason()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // The .mp4 row uses its fixture as it is, so its reason comes from the player. The vob row
        // copies the mp3 under a vob name, so its refusal comes from the name alone.
        const QString path = name.endsWith(QLatin1String(".mp4")) ? fixture(name)
                                                                   : copyAs(QStringLiteral("cbr.mp3"), folder_.path(), name);
        QVERIFY(!open(path));
        QVERIFY(DocumentController::shared().documents().isEmpty());
        // The last visible message box among the top-level widgets is taken; cleanup closes boxes
        // left by earlier tests.
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible())
                box = candidate;
        QVERIFY(box);
        QCOMPARE(box->informativeText(), reason);
        QVERIFY(box->text().contains(name));
    }

    // Opened by hand (or handed over), a FIFO would hold the main thread
    // until a writer came: what is no regular file gets the opening error.
    void whatIsNoRegularFileIsRefusedWithoutOpeningIt()
    {
        // Each path must be refused with a visible box that names the file and shows the opening
        // error. After all of them, no document may exist and files.readerSeen() must be false.
        SpecialFiles files;
        for (const QString& path : files.paths()) {
            QVERIFY2(!open(path), qPrintable(path));
            bool shown = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    shown = shown || (box->text().contains(QFileInfo(path).fileName()) &&
                                      box->informativeText() == QLatin1String("Couldn't open file"));
            QVERIFY2(shown, qPrintable(path));
        }
        QVERIFY(DocumentController::shared().documents().isEmpty());
        QVERIFY(!files.readerSeen());
    }

    void aTitleTagTitlesTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("tagged") << "flac16.flac" << "Chirp in Sixteen";
        QTest::newRow("untagged") << "flac16-untagged.flac" << "flac16-untagged.flac";
        QTest::newRow("TITLE is not title") << "upper-title.flac" << "upper-title.flac";
    }

    // Rows without a usable title tag expect the file name, which must match both the display name
    // and the window title.
    void aTitleTagTitlesTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        Document* document = open(fixture(name));
        QVERIFY(document);
        QCOMPARE(document->displayName(), title);
        QCOMPARE(windowOf(document)->windowTitle(), title);
    }

    // On opening, the player must be prepared but not playing. Both tabs must be bound, with the
    // first selected, and the second bound while its view is still unloaded.
    void theWindowHasBothTabsBoundAndAPreparedPlayerThatDoesNotPlay()
    {
        Document* document = open(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(document);
        const auto player = document->audioPlayer();
        QVERIFY(player);
        QVERIFY(player->engine()); // prepared
        QVERIFY(!player->playing());
        TabViewController* tabs = tabsOf(document);
        QVERIFY(tabs);
        QCOMPARE(tabs->tabViewItems().size(), std::size_t(2));
        for (const auto& item : tabs->tabViewItems())
            QCOMPARE(item.viewController->representedObject(), document);
        QCOMPARE(tabs->selectedTabViewItemIndex(), 0);
        QVERIFY(!tabs->tabViewItems()[1].viewController->isViewLoaded()); // never shown, still bound
        QVERIFY(QTest::qWaitForWindowExposed(windowOf(document)));
    }

    void everyTabHasTheDocumentBeforeTheWindowControllerIsAdded()
    {
        // The document is read by hand, so makeWindowControllers is the only step that adds a
        // controller; the filter must see exactly one arrival, with every tab bound at that
        // moment.
        Document document;
        document.readFromURL(Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac"))), QString());
        QVERIFY(document.windowControllers().isEmpty());
        WindowControllerArrival arrival(document);
        document.makeWindowControllers();
        QCOMPARE(arrival.arrivals, 1);
        QVERIFY(arrival.everyTabBound);
        document.close();
    }

    // The panel offers the types of the .desktop file together, then all
    // files, and opens every file chosen at once, each in its window.
    void theOpenPanelOffersTheDocumentTypesAndOpensEveryFileChosen()
    {
        // A lambda stands in for the panel: it records the request and returns two files, so no
        // dialog appears. It is reset right after, so later tests get the default panel.
        DocumentController::OpenPanelRequest request;
        DocumentController::shared().setOpenPanel([&request](const DocumentController::OpenPanelRequest& given) {
            request = given;
            return QList<Url>{Url::fileURLWithPath(fixture(QStringLiteral("flac16.flac"))),
                              Url::fileURLWithPath(fixture(QStringLiteral("cbr.mp3")))};
        });
        DocumentController::shared().openDocument();
        DocumentController::shared().setOpenPanel(nullptr);

        // Exactly two filters: the first must contain every listed glob, and the last must be the
        // all-files filter.
        QCOMPARE(request.nameFilters.size(), 2);
        for (const char* glob : {"*.flac", "*.mp3", "*.m4a", "*.ogg", "*.wav", "*.mkv", "*.mp4"})
            QVERIFY2(request.nameFilters.first().contains(QLatin1String(glob)), glob);
        QCOMPARE(request.nameFilters.last(), QStringLiteral("All files (*)"));
        const auto& documents = DocumentController::shared().documents();
        QCOMPARE(documents.size(), 2);
        for (DocumentBase* document : documents)
            QVERIFY(QTest::qWaitForWindowExposed(windowOf(document)));
    }

    // Newest first, each once; choosing one opens it again; Clear Menu empties it.
    void openRecentListsTheOpenedFilesAndReopensThem()
    {
        DocumentController::shared().clearRecentDocuments();
        const QString flac = fixture(QStringLiteral("flac16.flac"));
        const QString mp3 = fixture(QStringLiteral("cbr.mp3"));
        // Opening flac, mp3, then flac again moves flac to the front instead of adding a second
        // entry, so the menu lists each file once, newest first.
        for (const QString& path : {flac, mp3, flac}) {
            QVERIFY(open(path));
            closeAllDocuments();
        }

        std::unique_ptr<QMenu> menu = DocumentController::shared().makeOpenRecentMenu();
        // The menu is built on aboutToShow, so the signal is emitted before its items are read;
        // separators are left out of the names.
        emit menu->aboutToShow();
        QStringList names;
        for (QAction* item : menu->actions())
            if (!item->isSeparator())
                names.append(item->text());
        QCOMPARE(names, (QStringList{QStringLiteral("flac16.flac"), QStringLiteral("cbr.mp3"), QStringLiteral("Clear Menu")}));

        // Index 1 is cbr.mp3, since nothing comes before the two file items. Reopening it makes it
        // the newest, so the rebuilt menu lists it first.
        menu->actions().at(1)->trigger();
        QCOMPARE(DocumentController::shared().documents().size(), 1);
        QCOMPARE(DocumentController::shared().documents().first()->fileURL().path(), mp3);
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("cbr.mp3"));

        // The last action is Clear Menu. Triggering it empties the list, and the menu is rebuilt
        // to see what remains.
        menu->actions().last()->trigger();
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 2); // the separator and a disabled Clear Menu
        QVERIFY(!menu->actions().last()->isEnabled());
    }

    void openingAnOpenFileBringsItsWindowForward()
    {
        Document* first = open(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(first);
        // The same file reached through a path with .. must map to the open document, not to a
        // second one.
        Document* second = open(QStringLiteral("%1/../fixtures/flac16.flac").arg(fixture(QString())));
        QCOMPARE(second, first);
        QCOMPARE(DocumentController::shared().documents().size(), 1);
    }

    void closingAPlayingWindowReleasesItsPlayer()
    {
        Document* document = open(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(document);
        // A weak_ptr, so the test itself does not keep the player alive.
        std::weak_ptr<AudioPlayer> player = document->audioPlayer();
        player.lock()->play();
        QVERIFY(player.lock()->playing());
        QVERIFY(QTest::qWaitForWindowExposed(windowOf(document)));

        // Closing the window of a playing document must close the document, leaving the
        // controller's list empty.
        QVERIFY(windowOf(document)->close());
        QVERIFY(DocumentController::shared().documents().isEmpty());
        // The window, its views and the document go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(player.expired());
    }

    void changingTheAppearanceRethemesEveryOpenWindowAtOnce()
    {
        // Set before opening, so both windows start dark; the later changes then act on windows
        // that already exist.
        setSetting(UserDefaultKeys::appearance, Appearance::nameVibrantDark);
        Window* one = windowOf(open(fixture(QStringLiteral("flac16.flac"))));
        Window* two = windowOf(open(fixture(QStringLiteral("cbr.mp3"))));
        QVERIFY(one && two);
        const QColor dark = Appearance::named(Appearance::nameVibrantDark)->palette().color(QPalette::Window);
        const QColor light = Appearance::named(Appearance::nameVibrantLight)->palette().color(QPalette::Window);
        for (Window* window : {one, two})
            QCOMPARE(window->palette().color(QPalette::Window), dark);

        // Changing the setting with windows open must retheme both at once, down to each content
        // view, without reopening them.
        setSetting(UserDefaultKeys::appearance, Appearance::nameVibrantLight);
        for (Window* window : {one, two}) {
            QCOMPARE(window->appearance()->name(), Appearance::nameVibrantLight);
            QCOMPARE(window->palette().color(QPalette::Window), light);
            QCOMPARE(window->contentView()->palette().color(QPalette::Window), light);
        }

        // A name that no appearance has: the windows follow the application.
        setSetting(UserDefaultKeys::appearance, QStringLiteral("NSAppearanceNameAqua"));
        // With no appearance, a window's palette must equal the application's palette.
        for (Window* window : {one, two}) {
            QVERIFY(!window->appearance());
            QCOMPARE(window->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
        }
    }

    void centeringIsDecidedWhenTheWindowIsMade()
    {
        setSetting(UserDefaultKeys::centerNewWindows, true);
        Window* centred = windowOf(open(fixture(QStringLiteral("flac16.flac"))));
        QVERIFY(centred);
        const QPoint middle = centred->screen()->availableGeometry().center();
        // Centred means within 2 pixels of the centre of the screen's available area, which allows
        // for rounding.
        QVERIFY((centred->frameGeometry().center() - middle).manhattanLength() <= 2);
        const QPoint placed = centred->pos();

        // Turning centring off must not move a window already made. The next window cascades 22
        // pixels right and down from the first.
        setSetting(UserDefaultKeys::centerNewWindows, false);
        QCOMPARE(centred->pos(), placed);
        Window* cascaded = windowOf(open(fixture(QStringLiteral("cbr.mp3"))));
        QVERIFY(cascaded);
        QCOMPARE(cascaded->pos(), placed + QPoint(22, 22));
    }
};

LYRE_WIDGET_TEST_MAIN(DocumentTest)
#include "DocumentTest.moc"
