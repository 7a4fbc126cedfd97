/*
 * Keeps a document's file URL and display name, its window controllers and the editors with an
 * edit in progress, and closes it once. Window controllers become QObject children of the document
 * and are handed the document. close hides each loaded window after clearing its delegate, then
 * gives the document back to the document controller, which deletes it later. Errors are shown in
 * a warning box that deletes itself when closed.
 */
#include "DocumentBase.h"

#include "DocumentController.h"
#include "WindowController.h"
#include "core/Strings.h"

#include <QMessageBox>

namespace lyre {

DocumentBase::DocumentBase() = default;

DocumentBase::~DocumentBase()
{
    // Window controllers first: their views may still refer to the document.
    for (WindowController* controller : std::exchange(windowControllers_, {}))
        delete controller;
}

void DocumentBase::setFileURL(const Url& url)
{
    fileURL_ = url;
    // A name set with setDisplayName hides the file's name, so only a name taken from the URL
    // changes here.
    if (!hasDisplayName_)
        emit displayNameChanged();
}

QString DocumentBase::displayName() const
{
    if (hasDisplayName_)
        return displayName_;
    return fileURL_.isEmpty() ? localized("Untitled") : fileURL_.lastPathComponent();
}

void DocumentBase::setDisplayName(const QString& name)
{
    displayName_ = name;
    hasDisplayName_ = true;
    emit displayNameChanged();
}

void DocumentBase::addWindowController(std::unique_ptr<WindowController> controller)
{
    WindowController* raw = controller.release();
    raw->setParent(this);
    windowControllers_.append(raw);
    raw->setDocument(this);
}

void DocumentBase::showWindows()
{
    for (WindowController* controller : windowControllers_)
        controller->showWindow();
}

void DocumentBase::close()
{
    // The guard makes close run once, though each window's controller may call it through
    // windowControllerDidClose.
    if (closed_)
        return;
    closed_ = true;
    emit willClose();
    for (WindowController* controller : windowControllers_)
        if (Window* window = controller->isWindowLoaded() ? controller->window() : nullptr) {
            window->setDelegate(nullptr);
            window->hide();
        }
    DocumentController::shared().removeDocument(this);
}

void DocumentBase::windowControllerDidClose(WindowController*)
{
    close();
}

void DocumentBase::objectDidBeginEditing(Editor& editor)
{
    // A repeated begin is ignored, so a single end removes the editor.
    if (!editors_.contains(&editor))
        editors_.append(&editor);
}

void DocumentBase::objectDidEndEditing(Editor& editor)
{
    editors_.removeOne(&editor);
}

void DocumentBase::presentError(const Error& error, QWidget* window)
{
    presentErrorMessage(error, localized("The operation couldn’t be completed."), window);
}

void presentErrorMessage(const Error& error, const QString& headline, QWidget* window)
{
    const QString description = error.userInfo().value(Error::DescriptionKey).toString();
    const QString text = description.isEmpty() ? headline : description;
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window);
    // The system's errors carry their one sentence as both: say it once.
    if (error.recoverySuggestion() != text)
        box->setInformativeText(error.recoverySuggestion());
    // With WA_DeleteOnClose and open() the box is non-blocking and frees itself; with a window it
    // is modal only to that window.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (window)
        box->setPalette(window->palette());
    box->open();
}

} // namespace lyre
