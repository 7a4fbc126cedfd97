// The Preferences panes over the standard settings store (Qt's test mode):
// the appearance index and the "appearance" setting, the Updates pane's
// controls and the updater's settings, driven with real input events.

#include "PrefsGeneralViewController.h"
#include "PrefsTabViewController.h"
#include "PrefsUpdatesViewController.h"

#include "WidgetTestMain.h"
#include "app/Identifiers.h"
#include "core/UserDefaults.h"
#include "ui/Appearance.h"
#include "ui/DocumentBase.h"
#include "ui/DocumentController.h"
#include "ui/Storyboard.h"
#include "ui/WindowController.h"
#include "update/Updater.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

namespace lyre::test {

// Tests the General and Updates preference panes against the real standard store, with each test
// starting from cleared appearance and updater keys. An observer on the appearance key records
// every write, so tests can tell a repeated write from none at all. The General pane maps index 0
// to vibrant dark and any other index to vibrant light, and loading its view writes the stored
// value back. That load also gives open document windows the light appearance when the stored
// value is absent or foreign. The Updates pane shows the updater's keys, writes user input back to
// them, and follows the store's later changes.
const QString dark = Appearance::nameVibrantDark;
const QString light = Appearance::nameVibrantLight;
const QString automaticallyChecks = Updater::automaticallyChecksKey;
const QString checkInterval = Updater::checkIntervalKey;
const QString lastCheckDate = Updater::lastCheckDateKey;

class PreferencesTest : public QObject {
    Q_OBJECT

private:
    UserDefaults& defaults() { return UserDefaults::standard(); }

    // The writes of "appearance" that the store tells of, and the value each time.
    QStringList appearanceWrites_;
    // Zero until init registers the observer; cleanup hands it back, so one observer is live per
    // test.
    UserDefaults::Handle observer_ = 0;

private slots:
    void init()
    {
        // The keys are removed before the observer is added, so the removals never show up in
        // appearanceWrites_.
        for (const QString& key : {UserDefaultKeys::appearance, automaticallyChecks, checkInterval, lastCheckDate})
            defaults().removeObjectForKey(key);
        appearanceWrites_.clear();
        observer_ = defaults().addObserver(UserDefaultKeys::appearance, [this](const QVariant& value) {
            appearanceWrites_.append(value.toString());
        });
    }
    // Without this, each test would leave behind an observer that captures this test object.
    void cleanup() { defaults().removeObserver(observer_); }

    void appearanceIndexZeroIsDarkAndEveryOtherValueLight_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("written");
        QTest::newRow("0") << qint64(0) << dark;
        QTest::newRow("1") << qint64(1) << light;
        QTest::newRow("2") << qint64(2) << light;
        QTest::newRow("-1") << qint64(-1) << light;
    }
    // Every index except 0 is written as light, including -1 and values past the two popup items;
    // the index itself is kept and read back as given.
    void appearanceIndexZeroIsDarkAndEveryOtherValueLight()
    {
        QFETCH(qint64, index);
        QFETCH(QString, written);
        PrefsGeneralViewController general;
        general.setAppearanceIndex(index);
        QCOMPARE(general.appearanceIndex(), index);
        QCOMPARE(defaults().stringForKey(UserDefaultKeys::appearance), written);
        // Setting the same index twice records two writes, so the setter writes on each call
        // instead of skipping an unchanged value.
        general.setAppearanceIndex(index); // the same again is written again
        QCOMPARE(appearanceWrites_, QStringList({written, written}));
    }

    void loadingTheGeneralPaneWritesTheStoredAppearanceBack_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("written");
        QTest::newRow("vibrant dark") << QVariant(dark) << qint64(0) << dark;
        QTest::newRow("vibrant light") << QVariant(light) << qint64(1) << light;
        QTest::newRow("absent") << QVariant() << qint64(1) << light;
        QTest::newRow("another appearance") << QVariant("NSAppearanceNameAqua") << qint64(1) << light;
        QTest::newRow("not a string") << QVariant(7) << qint64(1) << light;
    }
    void loadingTheGeneralPaneWritesTheStoredAppearanceBack()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, index);
        QFETCH(QString, written);
        defaults().setValue(stored, UserDefaultKeys::appearance);
        // The setup write above was recorded by the observer, so it is cleared to leave only what
        // loading the pane writes.
        appearanceWrites_.clear();

        PrefsGeneralViewController general;
        // Calling view() loads the pane, and the load is what writes the stored appearance back;
        // the rows show a non-string value falling to index 1 (light).
        QWidget* view = general.view();
        QCOMPARE(general.appearanceIndex(), index);
        QCOMPARE(appearanceWrites_, QStringList{written});
        QCOMPARE(view->findChild<QComboBox*>("appearancePopup")->currentIndex(), int(index));
    }

    void anAbsentOrForeignAppearanceTurnsEveryOpenWindowLightWhenThePaneLoads_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("absent") << QVariant();
        QTest::newRow("another appearance") << QVariant("NSAppearanceNameAqua");
    }
    void anAbsentOrForeignAppearanceTurnsEveryOpenWindowLightWhenThePaneLoads()
    {
        QFETCH(QVariant, stored);
        defaults().setValue(stored, UserDefaultKeys::appearance);
        QList<Window*> windows;
        for (const char* name : {"flac16.flac", "cbr.mp3"}) {
            // The fixture folder comes from the LYRE_FIXTURES environment variable.
            const QString path = QString::fromUtf8(qgetenv("LYRE_FIXTURES")) + '/' + name;
            DocumentBase* document =
                DocumentController::shared().openDocumentWithContentsOfURL(Url::fileURLWithPath(path), true);
            QVERIFY(document);
            windows.append(document->windowControllers().first()->window());
            // Each newly opened window starts with no appearance of its own, so the light one seen
            // below must come from the pane's load.
            QVERIFY(!windows.last()->appearance());
        }

        PrefsGeneralViewController general;
        general.view();
        for (Window* window : windows) {
            QVERIFY(window->appearance());
            QCOMPARE(window->appearance()->name(), light);
        }
        DocumentController::shared().closeAllDocuments();
        // Closing queues the windows for deferred deletion; flushing those events deletes them
        // before the next test runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void choosingInThePopupWritesTheAppearance()
    {
        defaults().setValue(dark, UserDefaultKeys::appearance);
        PrefsGeneralViewController general;
        QWidget* view = general.view();
        view->show();
        auto* popup = view->findChild<QComboBox*>("appearancePopup");
        popup->setFocus();
        // Starting from dark (index 0), Down selects index 1 and writes light, and Up goes back to
        // index 0 and dark.
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(general.appearanceIndex(), 1);
        QCOMPARE(defaults().stringForKey(UserDefaultKeys::appearance), light);
        QTest::keyClick(popup, Qt::Key_Up);
        QCOMPARE(defaults().stringForKey(UserDefaultKeys::appearance), dark);
    }

    void thePanesKeepTheirTitlesWhateverIsAssigned()
    {
        PrefsGeneralViewController general;
        PrefsUpdatesViewController updates;
        general.setTitle("Appearance");
        updates.setTitle("");
        // Both setTitle calls are ignored, even the empty one, and each pane keeps its fixed
        // title.
        QCOMPARE(general.title(), "General");
        QCOMPARE(updates.title(), "Updates");
    }

    void theUpdatesPaneShowsAndWritesTheUpdatersSettings()
    {
        // The stored date is in UTC, and the label is expected in local time in the locale's short
        // format.
        const QDateTime checked(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
        defaults().setValue(true, automaticallyChecks);
        // A stored interval of 604800 shows as "Weekly" in the frequency popup.
        defaults().setValue(604800, checkInterval);
        defaults().setValue(checked, lastCheckDate);
        PrefsUpdatesViewController updates;
        updates.view()->show();
        QCOMPARE(updates.autoCheckForUpdatesCheckbox()->isChecked(), true);
        QCOMPARE(updates.checkFrequencyPopup()->currentText(), "Weekly");
        QVERIFY(updates.checkFrequencyPopup()->isEnabled());
        QCOMPARE(updates.lastCheckTextField()->text(), QLocale().toString(checked.toLocalTime(), QLocale::ShortFormat));

        // The checkbox starts checked, so this click clears it: false is written and the frequency
        // popup is disabled, and a second click enables it again.
        QTest::mouseClick(updates.autoCheckForUpdatesCheckbox(), Qt::LeftButton);
        QCOMPARE(defaults().objectForKey(automaticallyChecks), QVariant(false));
        QVERIFY(!updates.checkFrequencyPopup()->isEnabled());
        QTest::mouseClick(updates.autoCheckForUpdatesCheckbox(), Qt::LeftButton);
        QVERIFY(updates.checkFrequencyPopup()->isEnabled());

        updates.checkFrequencyPopup()->setFocus();
        // Home selects the popup's first entry, which writes an interval of 3600.
        QTest::keyClick(updates.checkFrequencyPopup(), Qt::Key_Home);
        QCOMPARE(defaults().objectForKey(checkInterval).toLongLong(), 3600);

        defaults().removeObjectForKey(lastCheckDate);
        // The label changes with no input to the pane at all, so the pane follows the store's
        // changes to the last-check date.
        QCOMPARE(updates.lastCheckTextField()->text(), "Never");
    }

    // The test's bundle has no appcast address, so the updater answers at once.
    void checkNowAsksTheUpdaterToCheck()
    {
        PrefsUpdatesViewController updates;
        updates.view()->show();
        QTest::mouseClick(updates.checkNowButton(), Qt::LeftButton);
        QMessageBox* shown = nullptr;
        // Every top-level widget is scanned, and the last visible message box found is the one
        // checked.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                shown = box;
        QVERIFY(shown);
        QVERIFY(shown->informativeText().contains("no address to look for updates"));
        shown->close();
    }

    void thePreferencesWindowHasTheGeneralAndUpdatesTabs()
    {
        const std::unique_ptr<WindowController> controller =
            Storyboard::main().instantiate<WindowController>("Preferences Window Controller");
        QVERIFY(controller);
        auto* tabs = qobject_cast<PrefsTabViewController*>(controller->contentViewController());
        QVERIFY(tabs);
        // The count is compared as unsigned to match the container's size type.
        QCOMPARE(tabs->tabViewItems().size(), 2u);
        QCOMPARE(tabs->tabViewItems()[0].label, "General");
        QCOMPARE(tabs->tabViewItems()[1].label, "Updates");
        // This only checks that the main storyboard holds that identifier; nothing is instantiated
        // from it.
        QVERIFY(Storyboard::main().containsControllerWithIdentifier("Equalizer View Controller"));
    }
};

} // namespace lyre::test

LYRE_WIDGET_TEST_MAIN(lyre::test::PreferencesTest)
#include "PreferencesTest.moc"
