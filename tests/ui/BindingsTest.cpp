// Bindings of controls to settings and to object properties, and the object
// controller's content and editor registration, driven by real input events.

#include "ui/Binding.h"
#include "ui/ObjectController.h"

#include "core/UserDefaults.h"

#include "WidgetTestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

namespace lyre::test {

// An object with properties as a view controller has them.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    qint64 index() const { return index_; }
    void setIndex(qint64 index)
    {
        index_ = index;
        emit indexChanged();
    }
    QString name() const { return name_; }
    void setName(const QString& name)
    {
        name_ = name;
        emit nameChanged();
    }

signals:
    void indexChanged();
    void nameChanged();

private:
    qint64 index_ = 0;
    QString name_;
};

// The object an object controller's content is bound to, keeping a tally of
// the edits it hears of.
class Holder : public QObject, public EditorRegistration {
    Q_OBJECT
    Q_PROPERTY(QObject* shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    QObject* shown() const { return shown_; }
    void setShown(QObject* shown)
    {
        shown_ = shown;
        emit shownChanged();
    }
    void objectDidBeginEditing(Editor& editor) override { begun.append(&editor); }
    void objectDidEndEditing(Editor& editor) override { ended.append(&editor); }

    QList<Editor*> begun;
    QList<Editor*> ended;

signals:
    void shownChanged();

private:
    QObject* shown_ = nullptr;
};

class BindingsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_;
    std::unique_ptr<UserDefaults> defaults_;

    // Builds a combo box whose "itemTags" property lists one tag per item, in item order and
    // separated by blanks, so the "selectedTag" binding can map a setting to an item: a stored
    // 86400 matches the second tag and selects index 1.
    std::unique_ptr<QComboBox> intervalPopup()
    {
        auto box = std::make_unique<QComboBox>();
        box->addItems({"Hourly", "Daily", "Weekly"});
        box->setProperty("itemTags", "3600 86400 604800");
        return box;
    }

private slots:
    // Gives each test function a fresh settings store in its own file, named after the function,
    // so values written by one test never reach the next; the rows of one data-driven function
    // share that file name.
    void init() { defaults_ = std::make_unique<UserDefaults>(folder_.filePath(QTest::currentTestFunction())); }
    // Destroys the store after each test so that the next init() opens a new one rather than
    // sharing state.
    void cleanup() { defaults_.reset(); }

    void aCheckBoxShowsItsSettingAndWritesWhatTheUserClicks()
    {
        // Written before binding, so the bind itself must show the stored value on the box.
        defaults_->setValue(true, "auto");
        QCheckBox box("Check automatically");
        QVERIFY(bindings::bind(&box, "value", *defaults_, "auto"));
        QVERIFY(box.isChecked());

        box.show();
        QTest::mouseClick(&box, Qt::LeftButton);
        // The click unchecks the box, and the binding writes that back to the setting.
        QCOMPARE(defaults_->objectForKey("auto"), QVariant(false));

        // A later write to the setting must still reach the box after the user has changed it.
        defaults_->setValue(true, "auto");
        QVERIFY(box.isChecked());

        // A write on another thread reaches the box on the main thread.
        std::thread writer([this] { defaults_->setValue(false, "auto"); });
        // join() only waits for the write; the box changes later, once the main thread handles the
        // update, so the check below polls instead of testing at once.
        writer.join();
        QTRY_VERIFY(!box.isChecked());
    }

    // The tag is compared as a number: text that reads as a tag ("604800") still selects its item,
    // while a number no item carries, text that is not a number, or no value at all leaves nothing
    // selected (-1).
    void aComboBoxSelectsTheItemWhoseTagIsTheSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("a tag") << QVariant(86400) << 1;
        QTest::newRow("a tag as text") << QVariant("604800") << 2;
        QTest::newRow("no item has it") << QVariant(5) << -1;
        QTest::newRow("not a number") << QVariant("daily") << -1;
        QTest::newRow("no value") << QVariant() << -1;
    }
    void aComboBoxSelectsTheItemWhoseTagIsTheSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, index);
        defaults_->setValue(stored, "interval");
        const auto box = intervalPopup();
        QVERIFY(bindings::bind(box.get(), "selectedTag", *defaults_, "interval"));
        QCOMPARE(box->currentIndex(), index);
    }

    void choosingAnItemWritesItsTagAndEnabledFollowsItsSettingAtOnce()
    {
        // 3600 is the first item's tag, so the box starts at index 0 and Key_Down moves it to
        // index 1, whose tag 86400 must be written.
        defaults_->setValue(3600, "interval");
        defaults_->setValue(true, "auto");
        const auto box = intervalPopup();
        QVERIFY(bindings::bind(box.get(), "selectedTag", *defaults_, "interval"));
        // Two bindings on different properties of one box work side by side.
        QVERIFY(bindings::bind(box.get(), "enabled", *defaults_, "auto"));
        box->show();
        box->setFocus();

        QTest::keyClick(box.get(), Qt::Key_Down);
        QCOMPARE(defaults_->objectForKey("interval").toLongLong(), 86400);

        // The enabled state is checked right after each write, with no wait, so it has to follow
        // the setting synchronously.
        defaults_->setValue(false, "auto");
        QVERIFY(!box->isEnabled());
        defaults_->setValue(true, "auto");
        QVERIFY(box->isEnabled());
    }

    void aPropertyBindingFollowsEveryNotificationAndEndsWithItsObject()
    {
        // Held in a unique_ptr so that the model can be destroyed partway through, which shows
        // that the binding ends with its object.
        auto model = std::make_unique<Model>();
        model->setIndex(1);
        QComboBox box;
        box.addItems({"Dark", "Light"});
        QVERIFY(bindings::bind(&box, "selectedIndex", model.get(), "index"));
        QCOMPARE(box.currentIndex(), 1);
        box.show();
        box.setFocus();

        // Key_Up moves from index 1 to 0, and the binding writes 0 into the model.
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(model->index(), 0);
        // An index past the two items clears the selection to -1; it is not clamped to the last
        // item.
        model->setIndex(2); // no such item
        QCOMPARE(box.currentIndex(), -1);
        model->setIndex(1);
        QCOMPARE(box.currentIndex(), 1);

        // Once the model is gone the box shows no selection, and a later change has no object to
        // write to.
        model.reset();
        QCOMPARE(box.currentIndex(), -1);
        QTest::keyClick(&box, Qt::Key_Up); // writes to nothing
    }

    void aTextEditRegistersWithItsObjectControllerAndIsWrittenWhenCommitted()
    {
        Model first;
        first.setName("first");
        Model second;
        second.setName("second");
        Holder holder;
        holder.setShown(&first);
        ObjectController controller;
        // Binds the controller's content to the holder's "shown" property, so whichever model the
        // holder shows becomes the one the selection reads and writes.
        QVERIFY(controller.bindContent(&holder, "shown"));

        QLineEdit edit;
        // Accessors for the selection; null content, when nothing is shown, gives an invalid
        // QVariant, which the edit displays as empty text.
        const auto name = [](QObject* content) {
            return content ? QVariant(static_cast<Model*>(content)->name()) : QVariant();
        };
        const auto setName = [](QObject* content, const QVariant& value) {
            if (content)
                static_cast<Model*>(content)->setName(value.toString());
        };
        QVERIFY(bindings::bind(&edit, "value", controller.selection(name, setName)));
        QCOMPARE(edit.text(), "first");
        edit.show();
        edit.setFocus();

        // Typing starts an edit, and the holder hears of it exactly once for the two keystrokes;
        // the model keeps its old name until the edit is committed.
        QTest::keyClicks(&edit, "!!");
        QVERIFY(controller.isEditing());
        QCOMPARE(holder.begun, QList<Editor*>{&controller});
        QCOMPARE(first.name(), "first");

        // The commit writes the edited text to the model and reports the end of the edit to the
        // holder.
        QVERIFY(controller.commitEditing());
        QCOMPARE(first.name(), "first!!");
        QVERIFY(!controller.isEditing());
        QCOMPARE(holder.ended, QList<Editor*>{&controller});

        // Changing the shown object makes the edit read the name again, and it becomes empty when
        // nothing is shown.
        holder.setShown(&second);
        QCOMPARE(edit.text(), "second");
        holder.setShown(nullptr);
        QCOMPARE(edit.text(), "");
    }

    void aTextControlWithTheDateFormatterShowsTheStoredDateInLocalTime()
    {
        // The expected text is built from the same date in local time with the current locale's
        // short format, so the comparison holds in any time zone.
        const QDateTime date(QDate(2026, 12, 15), QTime(8, 13), Qt::UTC);
        const QString expected = QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
        QLabel label;
        // The "formatter" property set to "date" makes the binding format the value as a date
        // before setting it on the label.
        label.setProperty("formatter", "date");
        QVERIFY(bindings::bind(&label, "value", *defaults_, "last"));
        // A key with no stored value shows empty text.
        QCOMPARE(label.text(), "");
        defaults_->setValue(date, "last");
        QCOMPARE(label.text(), expected);
        // As the settings file gives it back at the next start.
        defaults_->setValue(date.toString(Qt::ISODateWithMs), "last");
        QCOMPARE(label.text(), expected);
    }

    void aControlWithoutTheBindingIsNotBound()
    {
        QLabel label;
        // A QLabel has no "selectedTag" binding, so bind() fails and leaves the label unbound.
        QVERIFY(!bindings::bind(&label, "selectedTag", *defaults_, "interval"));
        QVERIFY(!bindings::isBound(&label, "selectedTag"));
        Model model;
        // A property the model does not have also makes bind() fail.
        QVERIFY(!bindings::bind(&label, "value", &model, "noSuchProperty"));
    }
};

} // namespace lyre::test

LYRE_WIDGET_TEST_MAIN(lyre::test::BindingsTest)
#include "BindingsTest.moc"
