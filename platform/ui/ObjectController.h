#pragma once
// An object controller, as the Mac platform's is: it holds one content
// object for the controls bound through it, follows that content from a
// property of another object when its content is bound, and is the editor
// registration of those controls: it knows which of them have an edit in
// progress, commits or discards those edits on request, and passes each
// beginning and end of an edit on to the object its content is bound to
// when that object keeps a registration of its own. That object hears of the
// controller itself as the one editor: when the first edit begins and when
// the last one ends; committing the controller commits them all.
//
// Controls bind to values of the content with selection(): a key path of
// the Mac platform becomes a function of the content here.
//
// Threads: main thread only.

#include "Binding.h"
#include "Editor.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace lyre {

class ObjectController : public QObject, public Editor, public EditorRegistration {
    Q_OBJECT
public:
    explicit ObjectController(QObject* parent = nullptr);
    ~ObjectController() override;

    // Null when there is none, or once it has gone.
    QObject* content() const { return content_; }
    void setContent(QObject* content);

    // The content follows the property (a QObject pointer with a notify
    // signal) of the object, from now on, also through writes that leave it
    // as it was. False when the object has no such property.
    bool bindContent(QObject* object, const char* property);

    using Read = std::function<QVariant(QObject* content)>;
    using Write = std::function<void(QObject* content, const QVariant& value)>;
    // A value of the content for a control's binding, read anew whenever the
    // content is set. Reads and writes are given a null content when there
    // is none; without `write` the value cannot be written.
    std::unique_ptr<BindingSource> selection(Read read, Write write = {});

    // Commits every edit in progress; false when one of them stays in progress.
    bool commitEditing() override;
    void discardEditing() override;
    bool isEditing() const { return !editors_.isEmpty(); }

    void objectDidBeginEditing(Editor& editor) override;
    void objectDidEndEditing(Editor& editor) override;

signals:
    // After every setContent, also one that leaves the content as it was.
    void contentChanged();

private slots:
    void takeBoundContent();

private:
    EditorRegistration* boundRegistration() const;

    QPointer<QObject> content_;
    QList<Editor*> editors_; // each takes itself out before it goes
    QPointer<QObject> boundObject_;
    QByteArray boundProperty_;
    QMetaObject::Connection boundConnection_;
};

} // namespace lyre
