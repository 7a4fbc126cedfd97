// The export format chooser in real document windows: files opened through
// the document controller, the chooser presented from the player view as a
// popover, its pop-up and its Export button clicked, and the exports it
// starts read back.

#include "EventLoop.h"
#include "MediaProbe.h"
#include "ShellTestSupport.h"
#include "WidgetTestMain.h"

#include "ExportPopupViewController.h"
#include "ExportViewController.h"
#include "PlayerViewController.h"
#include "app/Identifiers.h"
#include "core/FileManager.h"
#include "ui/ImageView.h"
#include "ui/Workspace.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

using namespace lyre;
using namespace lyre::test;

namespace {

// Limit in milliseconds for waits on real exports, which run far longer than the default wait.
constexpr int ExportTimeoutMs = 120000;

// Where exports land, under the test's home; init() removes it so that each test can check what
// one export wrote.
QString exportFolder()
{
    return UserDatabase::homeDirectory() + QStringLiteral("/Music/Lyre");
}

// The desktop as the chooser asks it for the library application.
class ApplicationWorkspace final : public DesktopWorkspace {
public:
    // Left unset, the application counts as not installed; askedFor records every identifier the
    // chooser looks up.
    std::optional<QString> applicationPath;
    QIcon applicationIcon;
    QStringList askedFor;

    std::optional<QString> absolutePathForAppBundleWithIdentifier(const QString& identifier) override
    {
        askedFor << identifier;
        return applicationPath;
    }
    // Gives the icon only for the path this fake answered, and a null QIcon for any other path.
    QIcon iconForFile(const QString& path) override
    {
        return applicationPath && path == *applicationPath ? applicationIcon : QIcon();
    }
};

// Renders at one fixed size, so two icons can be compared pixel by pixel as images.
QImage rendered(const QIcon& icon)
{
    return icon.pixmap(QSize(48, 48)).toImage();
}

// One document's window with the chooser presented from its player view.
struct ChooserWindow {
    // Plain pointers to objects the document owns; chooser is a QPointer because the chooser is
    // deleted when it is dismissed, and isDismissed() relies on the pointer becoming null.
    Document* document = nullptr;
    TabViewController* tabs = nullptr;
    PlayerViewController* playerView = nullptr;
    ExportViewController* exportView = nullptr;
    QPointer<ExportPopupViewController> chooser;

    // Opens the file, takes the player view from tab 0 and the export view from tab 1, clicks the
    // player's export control and takes the first view controller presented from it; a step that
    // fails leaves the later fields null.
    explicit ChooserWindow(const QString& path)
    {
        document = open(path);
        tabs = tabsOf(document);
        // Without tabs nothing else can be found, and isComplete() then reports false.
        if (!tabs)
            return;
        playerView = qobject_cast<PlayerViewController*>(tabs->tabViewItems()[0].viewController);
        exportView = qobject_cast<ExportViewController*>(tabs->tabViewItems()[1].viewController);
        windowOf(document)->activateWindow();
        QTest::mouseClick(exportControl(), Qt::LeftButton);
        chooser = qobject_cast<ExportPopupViewController*>(playerView->presentedViewControllers().value(0));
    }
    QPushButton* exportControl() const
    {
        return playerView->view()->findChild<QPushButton*>(QStringLiteral("exportButton"));
    }
    // Tests must check this before they use any accessor below.
    bool isComplete() const { return playerView && exportView && chooser; }

    // These accessors dereference chooser, so they hold only while the chooser is still presented.
    QComboBox* popup() const { return chooser->view()->findChild<QComboBox*>(QStringLiteral("exportFormatPopup")); }
    QPushButton* exportButton() const { return chooser->view()->findChild<QPushButton*>(QStringLiteral("exportButton")); }
    const QIcon& image() const { return chooser->view()->findChild<ImageView*>(QStringLiteral("iconImageView"))->image(); }

    // Opens the pop-up with a click and clicks the item.
    bool choose(int index) const
    {
        // A click opens the list, and spinUntil waits until it is visible, because it opens
        // through the event loop.
        QComboBox* box = popup();
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView* list = box->view();
        if (!spinUntil([list] { return list->isVisible(); }))
            return false;
        // The list ignores a release until the timer that its opening started
        // (a double click's length) has fired. A wait can end, on a busy
        // machine, after that time but before the timer's event is handed
        // out; the events handled after it deliver that one.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QCoreApplication::processEvents();
        // The item's rectangle in viewport coordinates, clicked at its centre the way a user would
        // click it.
        const QRect item = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        // Succeeds only when the list has closed and the box has taken the clicked index.
        return spinUntil([list] { return !list->isVisible(); }) && box->currentIndex() == index;
    }

    // The export view's action button reads "Done" once the export has ended, whether it
    // succeeded, failed or was cancelled.
    bool waitForEnd() const
    {
        auto* button = exportView->view()->findChild<QPushButton*>(QStringLiteral("actionButton"));
        return spinUntil([button] { return button->text() == QLatin1String("Done"); }, ExportTimeoutMs);
    }
};

// The chooser has left its player view and gone with its popover.
bool isDismissed(const ChooserWindow& window)
{
    // A chooser still presented is not dismissed, whatever happened to the pointer.
    if (!window.playerView->presentedViewControllers().isEmpty())
        return false;
    // Delivers pending deleteLater() deletions now, so a chooser that was let go is destroyed and
    // the QPointer clears.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.chooser.isNull();
}

} // namespace

class ExportChooserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareShell(); }

    // Turns the add-to-library setting off so that the output path stays in exportFolder(), which
    // the tests compare against.
    void init()
    {
        QDir(exportFolder()).removeRecursively();
        UserDefaults::standard().setValue(false, UserDefaultKeys::addToItunes);
    }

    void cleanup()
    {
        // Drops any fake desktop a test installed so it cannot reach the next test.
        Workspace::setShared(nullptr);
        resetShell();
    }

    // Only an item whose title is exactly "AAC" gives an AAC export; a renamed item, even "aac" or
    // "AAC " with a trailing blank, and no selection at all give the lossless codec.
    void theTitleAloneChoosesTheFormat_data()
    {
        QTest::addColumn<QString>("title"); // of the item chosen; empty for the scene's own
        QTest::addColumn<int>("item");      // -1: nothing selected
        QTest::addColumn<QString>("codec");
        QTest::newRow("AAC") << QString() << 0 << "aac";
        QTest::newRow("Apple Lossless") << QString() << 1 << "alac";
        QTest::newRow("aac in small letters") << "aac" << 0 << "alac";
        QTest::newRow("AAC and a blank") << "AAC " << 0 << "alac";
        QTest::newRow("no selection") << QString() << -1 << "alac";
    }
    void theTitleAloneChoosesTheFormat()
    {
        QFETCH(QString, title);
        QFETCH(int, item);
        QFETCH(QString, codec);
        ChooserWindow window(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(window.isComplete());
        const std::shared_ptr<AudioPlayer> player = window.document->audioPlayer();
        // Playback is started so the test can check that clicking Export stops it.
        player->play();
        QVERIFY(player->playing());

        // Renames the item before choosing it, so that only its title differs.
        if (!title.isEmpty())
            window.popup()->setItemText(item, title);
        if (item >= 0)
            QVERIFY(window.choose(item));
        else
            window.popup()->setCurrentIndex(-1);
        QTest::mouseClick(window.exportButton(), Qt::LeftButton);

        // After Export, playback has stopped, the export tab (index 1) is selected and the chooser
        // has been dismissed.
        QVERIFY(!player->playing());
        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 1);
        QVERIFY(isDismissed(window));
        QVERIFY(window.waitForEnd());
        const QString exported = window.exportView->outputPath();
        // The output takes the source's base name with ".m4a", whichever codec was chosen.
        QCOMPARE(exported, exportFolder() + QStringLiteral("/flac16.m4a"));
        QCOMPARE(probe(exported)["codec_name"], codec);
    }

    void fromTheKeyboardTheArrowsChooseAndReturnExports_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void fromTheKeyboardTheArrowsChooseAndReturnExports()
    {
        QFETCH(int, key);
        ChooserWindow window(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(window.isComplete());
        // The chooser gives the pop-up focus when it is presented; the focus arrives through
        // events, so it is waited for.
        QVERIFY(spinUntil([&] { return QApplication::focusWidget() == window.popup(); }));
        QTest::keyClick(window.popup(), Qt::Key_Down);
        QCOMPARE(window.popup()->currentText(), "Apple Lossless");
        // A keypad Enter carries KeypadModifier, as a real keypad key would.
        QTest::keyClick(window.popup(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 1);
        QVERIFY(isDismissed(window));
        QVERIFY(window.waitForEnd());
        QCOMPARE(probe(window.exportView->outputPath())["codec_name"], "alac");

        // On the export tab, Tab and Shift+Tab go between its two buttons,
        // never to the hidden tabs or the player's controls behind them.
        QWidget* exportTab = window.exportView->view();
        auto* show = exportTab->findChild<QPushButton*>(QStringLiteral("revealButton"));
        auto* done = exportTab->findChild<QPushButton*>(QStringLiteral("actionButton"));
        Window* documentWindow = windowOf(window.document);
        documentWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(documentWindow));
        // Starting from Done, two Tabs and then two Shift+Tabs must go round the two buttons only,
        // in both directions.
        done->setFocus();
        QCOMPARE(QApplication::focusWidget(), done);
        QList<QWidget*> visited;
        for (const auto modifiers : {Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier, Qt::ShiftModifier}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            visited << QApplication::focusWidget();
        }
        QCOMPARE(visited, (QList<QWidget*>{show, done, show, done}));
    }

    void thePlayerViewsExportControlShowsAChooserUnderItself()
    {
        ChooserWindow window(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(window.isComplete());
        // The popover is the top-level window of the chooser's view: a Qt::Popup whose parent lies
        // in the document window.
        QWidget* popover = window.chooser->view()->window();
        QVERIFY(popover->isVisible());
        QVERIFY(popover->windowFlags().testFlag(Qt::Popup));
        QCOMPARE(popover->parentWidget()->window(), static_cast<QWidget*>(windowOf(window.document)));
        const QPushButton* control = window.exportControl();
        // In global coordinates, as the popover's frame geometry is.
        const QRect anchor(control->mapToGlobal(QPoint(0, 0)), control->size());
        // Just below the control (the window's layout may settle by a pixel
        // or two once shown), or above it where the screen ends.
        const QRect frame = popover->frameGeometry();
        // Allows four pixels either way, below the control or above it.
        QVERIFY2(qAbs(frame.top() - anchor.bottom()) <= 4 || qAbs(frame.bottom() - anchor.top()) <= 4,
                 qPrintable(QStringLiteral("%1 against %2").arg(frame.top()).arg(anchor.bottom())));
        // The popover spans the control's centre horizontally.
        QVERIFY(frame.left() <= anchor.center().x() && anchor.center().x() <= frame.right());

        // Escape, or a click outside, dismisses it without an export.
        QTest::keyClick(popover, Qt::Key_Escape);
        QVERIFY(isDismissed(window));
        // Dismissing the popover leaves the player tab selected and creates no export folder.
        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 0);
        QVERIFY(!QFileInfo::exists(exportFolder()));
    }

    void anExportThatCannotBeSetUpShowsASheetAndLeavesThePlayerTab()
    {
        QTemporaryDir folder;
        // A copy under a new name in a temporary folder, so it can be deleted while the document
        // has it open.
        const QString moved = copyAs(QStringLiteral("flac16.flac"), folder.path(), QStringLiteral("Moved Away.flac"));
        ChooserWindow window(moved);
        QVERIFY(window.isComplete());
        const std::shared_ptr<AudioPlayer> player = window.document->audioPlayer();
        player->play();
        QVERIFY(QFile::remove(moved)); // the exporter opens the file again, and finds nothing

        QTest::mouseClick(window.exportButton(), Qt::LeftButton);

        Window* documentWindow = windowOf(window.document);
        // The sheet is a window-modal message box that is a child of the document window.
        QMessageBox* sheet = documentWindow->findChild<QMessageBox*>();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->informativeText(), QStringLiteral("Couldn't open file"));
        QCOMPARE(window.tabs->selectedTabViewItemIndex(), 0);
        QVERIFY(!player->playing());
        QVERIFY(isDismissed(window));
        // The failed export leaves no output file behind.
        QVERIFY(!QFileInfo::exists(exportFolder() + QStringLiteral("/Moved Away.m4a")));
        // Closes the sheet so that it is gone before the shell is reset.
        sheet->close();
    }

    void theImageIsTheLibraryApplicationsIconWhenTheDesktopHasOne_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("hasIcon");
        QTest::addColumn<bool>("applicationIconShown");
        // The application's icon is shown only when it is installed and its icon is not null; in
        // every other row the bundled ":/music-library.svg" is shown.
        QTest::newRow("installed, with an icon") << true << true << true;
        QTest::newRow("installed, without an icon") << true << false << false;
        QTest::newRow("not installed") << false << false << false;
    }
    void theImageIsTheLibraryApplicationsIconWhenTheDesktopHasOne()
    {
        QFETCH(bool, installed);
        QFETCH(bool, hasIcon);
        QFETCH(bool, applicationIconShown);
        // Shared ownership, as Workspace::setShared() takes it; cleanup() drops it again.
        auto workspace = std::make_shared<ApplicationWorkspace>();
        if (installed)
            workspace->applicationPath = QStringLiteral("/usr/share/applications/com.apple.iTunes.desktop");
        if (hasIcon) {
            QPixmap green(48, 48);
            green.fill(Qt::green);
            workspace->applicationIcon = QIcon(green);
        }
        Workspace::setShared(workspace);

        ChooserWindow window(fixture(QStringLiteral("flac16.flac")));
        QVERIFY(window.isComplete());

        // The chooser asks the desktop exactly once, for one identifier, while it is being built.
        QCOMPARE(workspace->askedFor, QStringList{QStringLiteral("com.apple.iTunes")});
        const QImage shown = rendered(window.image());
        // An image is shown in every row, either the application's or the bundled fallback.
        QVERIFY(!shown.isNull());
        if (applicationIconShown)
            QCOMPARE(shown, rendered(workspace->applicationIcon));
        else
            QCOMPARE(shown, rendered(QIcon(QStringLiteral(":/music-library.svg"))));
    }
};

LYRE_WIDGET_TEST_MAIN(ExportChooserTest)
#include "ExportChooserTest.moc"
