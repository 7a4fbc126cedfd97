#pragma once
// The inspector's content: it follows the document of the application's
// main window (the active document window; a floating panel never is one)
// in inspectedDocument, and shows that document's title, format, file size
// and data rate through documentObjectController, read-only, empty when no
// document window is main.
//
// Every change of the main window reaches activeDocumentChanged, which
// commits the edit in progress in the panel when the inspected document
// changes, and then assigns inspectedDocument, every time: its notify signal
// follows every assignment. The panel losing the focus commits too. Both
// observations start when the view first appears, exist once however often
// the panel is shown, and end with the controller.
//
// Each field shows whole, its long texts wrapped: when the inspected
// document changes, the panel grows to the height its fields need for the
// width it has (a frame kept for another document, or saved, may be too
// short); it does not shrink for shorter ones.
//
// The inspected document is held without keeping it alive: a document
// belongs to the document controller, and one that has gone reads as none.
// An edit's end is passed on to the document that heard of its beginning,
// also when another document is inspected by then, so that no document
// keeps an editor that has gone.
//
// Threads: main thread only.

#include "ui/Editor.h"
#include "ui/ObjectController.h"
#include "ui/ViewController.h"

#include "app/Document.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <utility>

namespace Ui {
class InspectorView;
}

namespace lyre {

class InspectorViewController : public ViewController, public EditorRegistration {
    Q_OBJECT
    Q_PROPERTY(lyre::Document* inspectedDocument READ inspectedDocument WRITE setInspectedDocument NOTIFY
                   inspectedDocumentChanged)
public:
    explicit InspectorViewController(QObject* parent = nullptr);
    ~InspectorViewController() override;

    Document* inspectedDocument() const { return inspectedDocument_; }
    void setInspectedDocument(Document* document);

    ObjectController* documentObjectController() const { return documentObjectController_; }
    // Takes the controller over.
    void setDocumentObjectController(std::unique_ptr<ObjectController> controller);

    void loadView() override;
    void viewWillAppear() override;

    void activeDocumentChanged();
    void inspectorPanelDidResignKey();

    // Edits in the panel are the inspected document's.
    void objectDidBeginEditing(Editor& editor) override;
    void objectDidEndEditing(Editor& editor) override;

signals:
    void inspectedDocumentChanged();

private:
    void commitEditing();
    void fitPanelToFields();

    QPointer<Document> inspectedDocument_;
    // The edits passed on to a document, with the document that heard of each.
    QList<std::pair<Editor*, QPointer<Document>>> forwardedEdits_;
    QPointer<ObjectController> documentObjectController_; // owned as a QObject child
    bool observing_ = false;
    quint64 resignKeyObservation_ = 0;
    QMetaObject::Connection mainWindowObservation_;
    std::unique_ptr<Ui::InspectorView> ui_;
};

} // namespace lyre
