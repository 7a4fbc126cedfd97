#pragma once
// Bindings of a control to a value, as bind:toObject:withKeyPath:options:
// makes them with no options: the control shows the value at once and after
// every change of it, and what the user does to the control is written back.
//
// A value is a BindingSource: a key of a settings store, a property of a
// QObject (its Q_PROPERTY, told of by the property's notify signal: the
// key-value observing of Qt), or a value of an object controller's content
// (ObjectController::selection).
//
// The bindings a control has, by name:
//   "value"        a check box's state (Boolean); a line edit's or label's
//                  text. A text control whose dynamic property "formatter"
//                  is "date" shows a date (a QDateTime, or the ISO 8601 text
//                  a settings file keeps) in the locale's short format, in
//                  local time. A label shows its dynamic property
//                  "placeholderText" while the text is empty, as a line
//                  edit shows its own. A line edit that is not read-only is an
//                  Editor: its text is written when editing finishes or is
//                  committed.
//   "selectedTag"  a combo box's item whose tag equals the value; none when
//                  no item has it. An item's tag is its Qt::UserRole data, or
//                  else its entry in the combo box's dynamic property
//                  "itemTags" (numbers separated by spaces), which .ui files
//                  can carry.
//   "selectedIndex" a combo box's item at the value; none when out of range.
//   "enabled"      any widget's enabled state; never written back.
//
// A binding ends with its control, or when another binding of the same name
// replaces it, or with unbind. It never keeps its value's owner alive: the
// caller keeps a settings store alive for as long as the control; a QObject
// or an object controller that goes makes the control show no value.
//
// Threads: controls and bindings on the main thread. A settings store may be
// written on any thread; the control follows on the main thread.

#include "Editor.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace lyre {

class UserDefaults;

class BindingSource {
public:
    virtual ~BindingSource() = default;
    virtual QVariant value() const = 0;
    // Sources that cannot be written ignore it.
    virtual void setValue(const QVariant& value) = 0;
    // From now until the source goes, `changed` runs on the main thread after
    // every change of the value. Called once.
    virtual void observe(std::function<void()> changed) = 0;
    // Who hears of edits of a control bound to this source.
    virtual EditorRegistration* editorRegistration() const { return nullptr; }

    static std::unique_ptr<BindingSource> userDefaults(UserDefaults& defaults, const QString& key);
    // Null when the object has no such property.
    static std::unique_ptr<BindingSource> property(QObject* object, const char* name);
};

// Called qualified (bindings::bind), so that std::bind never answers for it.
namespace bindings {

// False, and the control unchanged, when the control has no such binding or
// there is no source.
bool bind(QWidget* control, const QString& binding, std::unique_ptr<BindingSource> source);
bool bind(QWidget* control, const QString& binding, UserDefaults& defaults, const QString& key);
bool bind(QWidget* control, const QString& binding, QObject* object, const char* property);
void unbind(QWidget* control, const QString& binding);
bool isBound(const QWidget* control, const QString& binding);

} // namespace bindings

} // namespace lyre
