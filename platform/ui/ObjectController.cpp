/*
 * Holds one content object for bound controls and tracks which editors have an edit in progress.
 * bindContent connects another object's property notify signal to takeBoundContent, which reads
 * the property into setContent; each contentChanged reaches every SelectionSource observer, so
 * controls reread their value through their Read function. Editors report through
 * objectDidBeginEditing and objectDidEndEditing, and only the first begin and the last end are
 * forwarded to the bound object, when it is an EditorRegistration. Commit and discard walk the
 * registered editors.
 */
#include "ObjectController.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace lyre {

namespace {

class SelectionSource final : public BindingSource {
public:
    SelectionSource(ObjectController* controller, ObjectController::Read read, ObjectController::Write write)
        : controller_(controller), read_(std::move(read)), write_(std::move(write))
    {
    }
    // The `changed` callbacks are connected without a context object, so they would outlive this
    // source; disconnecting stops them from being called after it is gone.
    ~SelectionSource() override
    {
        QObject::disconnect(contentChanged_);
        QObject::disconnect(destroyed_);
    }

    QVariant value() const override { return read_(content()); }
    void setValue(const QVariant& value) override
    {
        if (write_)
            write_(content(), value);
    }
    void observe(std::function<void()> changed) override
    {
        if (!controller_)
            return;
        contentChanged_ = QObject::connect(controller_, &ObjectController::contentChanged, changed);
        // Controls are also told when the controller goes; the QPointer then yields a null
        // content, which reads and writes receive.
        destroyed_ = QObject::connect(controller_, &QObject::destroyed, changed);
    }
    EditorRegistration* editorRegistration() const override { return controller_.data(); }

private:
    QObject* content() const { return controller_ ? controller_->content() : nullptr; }

    QPointer<ObjectController> controller_;
    ObjectController::Read read_;
    ObjectController::Write write_;
    QMetaObject::Connection contentChanged_;
    QMetaObject::Connection destroyed_;
};

} // namespace

ObjectController::ObjectController(QObject* parent) : QObject(parent) {}

ObjectController::~ObjectController()
{
    // Edits still registered are reported as ended, so the bound object's registration stops
    // counting this controller.
    if (EditorRegistration* registration = boundRegistration(); registration && isEditing())
        registration->objectDidEndEditing(*this);
}

void ObjectController::setContent(QObject* content)
{
    content_ = content;
    emit contentChanged();
}

bool ObjectController::bindContent(QObject* object, const char* property)
{
    const int index = object ? object->metaObject()->indexOfProperty(property) : -1;
    if (index < 0 || !object->metaObject()->property(index).hasNotifySignal())
        return false;
    disconnect(boundConnection_);
    boundObject_ = object;
    boundProperty_ = property;
    // The notify signal is only known at run time, so it is connected to the slot through
    // QMetaMethod; the old connection is dropped first, so only the latest object drives the
    // content.
    const QMetaMethod take = metaObject()->method(metaObject()->indexOfSlot("takeBoundContent()"));
    boundConnection_ = connect(object, object->metaObject()->property(index).notifySignal(), this, take);
    takeBoundContent();
    return true;
}

void ObjectController::takeBoundContent()
{
    if (boundObject_)
        setContent(boundObject_->property(boundProperty_.constData()).value<QObject*>());
}

std::unique_ptr<BindingSource> ObjectController::selection(Read read, Write write)
{
    return std::make_unique<SelectionSource>(this, std::move(read), std::move(write));
}

bool ObjectController::commitEditing()
{
    bool committed = true;
    // A copy is walked because an editor that commits may end its edit and remove itself from
    // editors_; the contains check skips editors removed meanwhile. The commit call comes before
    // `&& committed`, so every editor is still committed after one of them fails.
    for (Editor* editor : QList<Editor*>(editors_))
        if (editors_.contains(editor))
            committed = editor->commitEditing() && committed;
    return committed;
}

void ObjectController::discardEditing()
{
    for (Editor* editor : QList<Editor*>(editors_))
        if (editors_.contains(editor))
            editor->discardEditing();
}

void ObjectController::objectDidBeginEditing(Editor& editor)
{
    if (editors_.contains(&editor))
        return;
    editors_.append(&editor);
    // Only the transition from none to one editor is forwarded; a repeated begin from the same
    // editor returns early.
    if (EditorRegistration* registration = boundRegistration(); registration && editors_.size() == 1)
        registration->objectDidBeginEditing(*this);
}

void ObjectController::objectDidEndEditing(Editor& editor)
{
    if (!editors_.removeOne(&editor))
        return;
    // Forwarded only when the last editor is gone, pairing with the single begin.
    if (EditorRegistration* registration = boundRegistration(); registration && editors_.isEmpty())
        registration->objectDidEndEditing(*this);
}

EditorRegistration* ObjectController::boundRegistration() const
{
    return dynamic_cast<EditorRegistration*>(boundObject_.data());
}

} // namespace lyre
