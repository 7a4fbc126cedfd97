// The inspector's scene and its content. The key path that the Mac platform
// observes on the application, "mainWindow.windowController.document", is
// the application's mainWindowChanged here: a window's controller and its
// document are set before the window can become main, and change no more.

#include "InspectorViewController.h"

#include "InspectorWindowController.h"
#include "core/NotificationCenter.h"
#include "core/Strings.h"
#include "ui/Application.h"
#include "ui/Binding.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"
#include "ui_InspectorView.h"

#include "AudioPlayer.h"

namespace lyre {

namespace {

// A display property of the content's player, or nothing.
ObjectController::Read playerProperty(QString (AudioPlayer::*property)() const)
{
    // The lambda copies the member pointer, so each binding reads its own property; a missing
    // document or player gives a default, invalid QVariant.
    return [property](QObject* content) -> QVariant {
        const auto* document = qobject_cast<Document*>(content);
        if (!document || !document->audioPlayer())
            return {};
        return ((*document->audioPlayer()).*property)();
    };
}

} // namespace

// The panel is built in code; the object controller's content is bound to the inspector's
// inspectedDocument, so each notify of that property changes what the four fields read.
LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Inspector Window Controller"), [](const Storyboard&) {
    auto controller = std::make_unique<InspectorWindowController>();
    auto* window = new Window;
    window->setShowsMainMenu(false);
    window->setWindowTitle(localized("Inspector"));
    controller->setWindow(window);
    auto inspector = std::make_unique<InspectorViewController>();
    auto documentController = std::make_unique<ObjectController>();
    documentController->bindContent(inspector.get(), "inspectedDocument");
    inspector->setDocumentObjectController(std::move(documentController));
    controller->setContentViewController(std::move(inspector));
    return controller;
})

void InspectorWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    // The autosave name has the panel's frame saved and restored under that name.
    setWindowFrameAutosaveName(QStringLiteral("Inspector Window"));
    if (Window* window = this->window())
        window->setLevel(Window::Level::Floating);
}

InspectorViewController::InspectorViewController(QObject* parent) : ViewController(parent) {}

InspectorViewController::~InspectorViewController()
{
    // Edits whose end never came are ended on the documents that still exist, so none keeps an
    // editor past the inspector.
    for (auto& [editor, document] : forwardedEdits_)
        if (document)
            document->objectDidEndEditing(*editor);
    disconnect(mainWindowObservation_);
    if (resignKeyObservation_)
        NotificationCenter::defaultCenter().removeObserver(resignKeyObservation_);
}

void InspectorViewController::setInspectedDocument(Document* document)
{
    inspectedDocument_ = document;
    // Emitted on every assignment, even of the same document, so the bindings refresh each time
    // activeDocumentChanged runs.
    emit inspectedDocumentChanged();
    // Once the bindings have shown the document's texts.
    QMetaObject::invokeMethod(this, &InspectorViewController::fitPanelToFields, Qt::QueuedConnection);
}

void InspectorViewController::fitPanelToFields()
{
    QWidget* content = isViewLoaded() ? view() : nullptr;
    QWidget* panel = content ? content->window() : nullptr;
    // There is nothing to fit while the view is unloaded, is its own top-level window, is hidden
    // or has no layout.
    if (!panel || panel == content || !panel->isVisible() || !content->layout())
        return;
    // Activating first brings the size hints up to the new texts; for 200 pixels of content
    // needing 260, a 300-pixel panel grows to 360, and a smaller need leaves it as it is.
    content->layout()->activate();
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                    : content->sizeHint().height();
    if (needed > content->height())
        panel->resize(panel->width(), panel->height() + needed - content->height());
}

void InspectorViewController::setDocumentObjectController(std::unique_ptr<ObjectController> controller)
{
    // The previous controller is deleted later from the event loop; the new one becomes a QObject
    // child, so the QPointer clears when it goes.
    if (documentObjectController_)
        documentObjectController_->deleteLater();
    documentObjectController_ = controller.release();
    if (documentObjectController_)
        documentObjectController_->setParent(this);
}

void InspectorViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::InspectorView>();
    ui_->setupUi(view);
    // The bindings are made once, at load, so a controller set after the view has loaded never
    // reaches the fields.
    if (ObjectController* controller = documentObjectController_) {
        const QString value = QStringLiteral("value");
        bindings::bind(ui_->titleField, value, controller->selection(playerProperty(&AudioPlayer::title)));
        bindings::bind(ui_->descriptionField, value, controller->selection(playerProperty(&AudioPlayer::description)));
        bindings::bind(ui_->dataSizeField, value, controller->selection(playerProperty(&AudioPlayer::dataSize)));
        bindings::bind(ui_->dataRateField, value, controller->selection(playerProperty(&AudioPlayer::dataRate)));
    }
    setView(view);
}

void InspectorViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    // observing_ turns true only once: the first appearance registers both observations, and later
    // ones only refresh the document.
    const bool first = !std::exchange(observing_, true);
    if (first) {
        QPointer<InspectorViewController> self(this);
        resignKeyObservation_ = NotificationCenter::defaultCenter().addObserver(
            Window::didResignKeyNotification, window(), [self](const Notification&) {
                if (self)
                    self->inspectorPanelDidResignKey();
            });
    }
    // Refreshing before connecting picks up the main window as it is now, which may have changed
    // while the panel was hidden.
    activeDocumentChanged();
    if (first)
        mainWindowObservation_ = connect(&Application::shared(), &Application::mainWindowChanged, this,
                                         &InspectorViewController::activeDocumentChanged);
}

void InspectorViewController::activeDocumentChanged()
{
    const Window* mainWindow = Application::shared().mainWindow();
    const WindowController* windowController = mainWindow ? mainWindow->windowController() : nullptr;
    Document* candidate = windowController ? qobject_cast<Document*>(windowController->document()) : nullptr;
    // Edits are committed while the old document is still inspected, so they land on it; going
    // from none to a document commits nothing.
    if (candidate != inspectedDocument_ && inspectedDocument_)
        commitEditing();
    setInspectedDocument(candidate);
}

void InspectorViewController::inspectorPanelDidResignKey()
{
    commitEditing();
}

void InspectorViewController::commitEditing()
{
    if (documentObjectController_)
        documentObjectController_->commitEditing();
}

void InspectorViewController::objectDidBeginEditing(Editor& editor)
{
    if (!inspectedDocument_)
        return;
    inspectedDocument_->objectDidBeginEditing(editor);
    // The document that heard of the beginning is recorded, so the end reaches it after inspection
    // has moved on; a repeated begin adds a second entry.
    forwardedEdits_.append({&editor, inspectedDocument_});
}

void InspectorViewController::objectDidEndEditing(Editor& editor)
{
    // Only the first matching entry is removed and told; a document that has gone is skipped.
    for (qsizetype i = 0; i < forwardedEdits_.size(); ++i) {
        if (forwardedEdits_[i].first != &editor)
            continue;
        if (const QPointer<Document> document = forwardedEdits_.takeAt(i).second)
            document->objectDidEndEditing(editor);
        return;
    }
}

} // namespace lyre
