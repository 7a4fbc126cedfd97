// A binding is a QObject child of its control, so it ends with the control.
// It owns its source; the source calls back into the binding only while it
// exists (a settings observer through a weak pointer, signals through
// connections that end with the source).

#include "Binding.h"

#include "core/MainQueue.h"
#include "core/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaProperty>
#include <QPointer>

namespace lyre {

namespace {

// Each binding name also names its Binding object through bindingObjectName, which is how unbind
// and isBound find it among the control's direct children: "value", for example, gives
// "lyre-binding-value".
const QString valueBinding = QStringLiteral("value");
const QString selectedTagBinding = QStringLiteral("selectedTag");
const QString selectedIndexBinding = QStringLiteral("selectedIndex");
const QString enabledBinding = QStringLiteral("enabled");

QString bindingObjectName(const QString& binding)
{
    return QStringLiteral("lyre-binding-") + binding;
}

// Reads and writes one key of a UserDefaults. A handle of 0 means observe never ran, so the
// destructor then removes no observer.
class UserDefaultsSource final : public BindingSource {
public:
    UserDefaultsSource(UserDefaults& defaults, QString key) : defaults_(defaults), key_(std::move(key)) {}
    ~UserDefaultsSource() override
    {
        if (handle_)
            defaults_.removeObserver(handle_);
    }

    QVariant value() const override { return defaults_.objectForKey(key_); }
    void setValue(const QVariant& value) override { defaults_.setValue(value, key_); }

    void observe(std::function<void()> changed) override
    {
        // Turns a widget's user actions into writes on a document and reports its edits to a
        // registration.
        changed_ = std::make_shared<std::function<void()>>(std::move(changed));
        // The weak pointer is only ever locked on the main thread, where the
        // source goes, so a write on another thread never reaches a source
        // that has gone.
        std::weak_ptr<std::function<void()>> weak = changed_;
        handle_ = defaults_.addObserver(key_, [weak](const QVariant&) {
            auto tell = [weak] {
                if (const auto changed = weak.lock())
                    (*changed)();
            };
            // On the main thread the callback runs at once; from any other thread it is posted to
            // the main queue, so refresh only ever touches the control on the main thread.
            if (MainQueue::isMainThread())
                tell();
            else
                MainQueue::async(tell);
        });
    }

private:
    UserDefaults& defaults_;
    const QString key_;
    std::shared_ptr<std::function<void()>> changed_;
    UserDefaults::Handle handle_ = 0;
};

// Carries a notify signal, known only by its meta method, to a function.
class SignalRelay final : public QObject {
    Q_OBJECT
public:
    explicit SignalRelay(std::function<void()> relayed) : relayed_(std::move(relayed)) {}

public slots:
    void relay() { relayed_(); }

private:
    std::function<void()> relayed_;
};

class PropertySource final : public BindingSource {
public:
    PropertySource(QObject* object, QMetaProperty property) : object_(object), property_(property) {}

    QVariant value() const override { return object_ ? property_.read(object_) : QVariant(); }
    void setValue(const QVariant& value) override
    {
        if (object_)
            property_.write(object_, value);
    }

    void observe(std::function<void()> changed) override
    {
        if (!object_ || !property_.hasNotifySignal())
            return;
        // The relay is owned by the source, so the notify connection ends when the source, and
        // with it the binding, is destroyed.
        relay_ = std::make_unique<SignalRelay>(changed);
        // The notify signal is known only as a QMetaMethod, and that form of connect needs the
        // slot as a QMetaMethod too, so "relay()" is looked up in the relay's own meta-object.
        const QMetaMethod slot = relay_->metaObject()->method(relay_->metaObject()->indexOfSlot("relay()"));
        QObject::connect(object_, property_.notifySignal(), relay_.get(), slot);
        // Its value is gone with it.
        QObject::connect(object_, &QObject::destroyed, relay_.get(), [this, changed] {
            // With object_ null, value() returns an invalid QVariant and setValue writes nothing,
            // so the refresh that changed() triggers clears the control.
            object_ = nullptr;
            changed();
        });
    }

private:
    QPointer<QObject> object_;
    QMetaProperty property_;
    std::unique_ptr<SignalRelay> relay_;
};

// Qt::UserRole data wins when an item has any. Otherwise the index picks from the space-separated
// "itemTags" list, with empty entries skipped: for tags "10 20 30", index 1 gives 20 and index 3
// gives 0.
qint64 tagOfItem(const QComboBox* box, int index)
{
    const QVariant data = box->itemData(index);
    if (data.isValid())
        return data.toLongLong();
    const QStringList tags = box->property("itemTags").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return index < tags.size() ? tags[index].toLongLong() : 0;
}

// Only the "date" formatter changes anything. The value is tried as a QDateTime, then as ISO 8601
// text with milliseconds, and a value that parses neither way is shown as its plain string.
QString displayText(const QWidget* control, const QVariant& value)
{
    if (control->property("formatter").toString() == QLatin1String("date")) {
        QDateTime date = value.toDateTime();
        if (!date.isValid())
            date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (date.isValid())
            return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    }
    return value.toString();
}

QString labelText(const QLabel* label, const QVariant& value)
{
    const QString text = displayText(label, value);
    // An empty text, an invalid QVariant included, shows the label's placeholderText.
    return text.isEmpty() ? label->property("placeholderText").toString() : text;
}

// bind refuses any pair not accepted here. That is what lets connectControl and refresh treat a
// selectedTag or selectedIndex control as a QComboBox with a static_cast.
bool hasBinding(const QWidget* control, const QString& binding)
{
    if (binding == enabledBinding)
        return true;
    if (binding == valueBinding)
        return qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLineEdit*>(control)
               || qobject_cast<const QLabel*>(control);
    if (binding == selectedTagBinding || binding == selectedIndexBinding)
        return qobject_cast<const QComboBox*>(control) != nullptr;
    return false;
}

// A QObject child of its control and an Editor for a line edit's pending text. The constructor
// connects the control, observes the source and then shows its current value.
class Binding final : public QObject, public Editor {
public:
    Binding(QWidget* control, const QString& name, std::unique_ptr<BindingSource> source)
        : QObject(control), control_(control), name_(name), source_(std::move(source))
    {
        setObjectName(bindingObjectName(name));
        connectControl();
        // Observing before the first refresh means a change that comes right after construction is
        // not missed, and the refresh shows the value even if no change ever comes.
        source_->observe([this] { refresh(); });
        refresh();
    }

    // Ending any edit here means the source's registration never keeps a pointer to a destroyed
    // Binding.
    ~Binding() override { endEditing(); }

    bool commitEditing() override
    {
        if (!editing_)
            return true;
        // editing_ is only set by a line edit's textEdited, so the cast holds. endEditing runs
        // before refresh because refresh leaves a line edit alone while editing_ is true.
        source_->setValue(static_cast<QLineEdit*>(control_)->text());
        endEditing();
        refresh();
        return true;
    }

    void discardEditing() override
    {
        if (!editing_)
            return;
        endEditing();
        // The refresh puts the source's value back over the text the user typed but never wrote.
        refresh();
    }

private:
    void connectControl();
    void refresh();
    void beginEditing();
    void endEditing();

    QWidget* control_;
    const QString name_;
    std::unique_ptr<BindingSource> source_;
    // True from the first user edit of a line edit until commit, discard or destruction. While it
    // is true, refresh does not overwrite what the user is typing.
    bool editing_ = false;
};

void Binding::connectControl()
{
    if (name_ == valueBinding) {
        if (auto* button = qobject_cast<QAbstractButton*>(control_)) {
            // clicked comes only from the user, and setChecked in refresh does not emit it, so a
            // refresh never writes back. The "enabled" binding connects nothing at all.
            connect(button, &QAbstractButton::clicked, this, [this](bool checked) { source_->setValue(checked); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(control_)) {
            // textEdited fires for typing but not for setText, so refresh does not start an edit.
            connect(edit, &QLineEdit::textEdited, this, [this] { beginEditing(); });
            connect(edit, &QLineEdit::editingFinished, this, [this] { commitEditing(); });
        }
    } else if (name_ == selectedTagBinding || name_ == selectedIndexBinding) {
        auto* box = static_cast<QComboBox*>(control_);
        const bool byTag = name_ == selectedTagBinding;
        // activated is emitted for the user's choice only, not for refresh's setCurrentIndex. By
        // tag, the write is tagOfItem of the chosen item; by index, the index itself.
        connect(box, &QComboBox::activated, this, [this, box, byTag](int index) {
            source_->setValue(byTag ? QVariant(tagOfItem(box, index)) : QVariant(index));
        });
    }
}

void Binding::refresh()
{
    const QVariant value = source_->value();
    if (name_ == enabledBinding) {
        control_->setEnabled(value.toBool());
    } else if (name_ == valueBinding) {
        if (auto* button = qobject_cast<QAbstractButton*>(control_))
            button->setChecked(value.toBool());
        else if (auto* label = qobject_cast<QLabel*>(control_))
            label->setText(labelText(label, value));
        else if (auto* edit = qobject_cast<QLineEdit*>(control_); edit && !editing_)
            edit->setText(displayText(control_, value));
    } else {
        // Any other name here is a combo box one, as hasBinding allows. A value that is not a
        // number gives -1, which selects nothing.
        auto* box = static_cast<QComboBox*>(control_);
        bool isNumber = false;
        const qint64 wanted = value.toLongLong(&isNumber);
        int index = -1;
        if (isNumber && name_ == selectedIndexBinding)
            index = wanted >= 0 && wanted < box->count() ? int(wanted) : -1;
        // The first item whose tag matches wins: with tags "10 20 20", a value of 20 selects index
        // 1.
        for (int i = 0; isNumber && name_ == selectedTagBinding && i < box->count() && index < 0; ++i)
            if (tagOfItem(box, i) == wanted)
                index = i;
        box->setCurrentIndex(index);
    }
}

void Binding::beginEditing()
{
    // These guards give the registration exactly one begin and one end for each edit, however many
    // textEdited signals come.
    if (editing_)
        return;
    editing_ = true;
    if (EditorRegistration* registration = source_->editorRegistration())
        registration->objectDidBeginEditing(*this);
}

void Binding::endEditing()
{
    if (!editing_)
        return;
    editing_ = false;
    if (EditorRegistration* registration = source_->editorRegistration())
        registration->objectDidEndEditing(*this);
}

} // namespace

// The returned source holds a reference to defaults, so the store must outlive it.
std::unique_ptr<BindingSource> BindingSource::userDefaults(UserDefaults& defaults, const QString& key)
{
    return std::make_unique<UserDefaultsSource>(defaults, key);
}

std::unique_ptr<BindingSource> BindingSource::property(QObject* object, const char* name)
{
    // A null object or an unknown property name gives null, and bind then returns false.
    if (!object)
        return nullptr;
    const int index = object->metaObject()->indexOfProperty(name);
    if (index < 0)
        return nullptr;
    return std::make_unique<PropertySource>(object, object->metaObject()->property(index));
}

namespace bindings {

bool bind(QWidget* control, const QString& binding, std::unique_ptr<BindingSource> source)
{
    if (!control || !source || !hasBinding(control, binding))
        return false;
    // The old binding of this name goes only once the new one is accepted; a refused bind leaves
    // it in place.
    bindings::unbind(control, binding);
    new Binding(control, binding, std::move(source)); // owned by the control
    return true;
}

bool bind(QWidget* control, const QString& binding, UserDefaults& defaults, const QString& key)
{
    return bindings::bind(control, binding, BindingSource::userDefaults(defaults, key));
}

bool bind(QWidget* control, const QString& binding, QObject* object, const char* property)
{
    return bindings::bind(control, binding, BindingSource::property(object, property));
}

void unbind(QWidget* control, const QString& binding)
{
    // Only direct children are searched, so bindings of child widgets are untouched. When there is
    // none, findChild gives null and the unique_ptr deletes nothing.
    if (!control)
        return;
    // The control owns its bindings; this one ends here.
    const std::unique_ptr<QObject> ended(
        control->findChild<QObject*>(bindingObjectName(binding), Qt::FindDirectChildrenOnly));
}

bool isBound(const QWidget* control, const QString& binding)
{
    return control && control->findChild<QObject*>(bindingObjectName(binding), Qt::FindDirectChildrenOnly);
}

} // namespace bindings

} // namespace lyre

#include "Binding.moc"
