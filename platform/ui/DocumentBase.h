#pragma once
// A document of the document machinery, as the Mac platform's documents are:
// made by the document controller for one file, read once, given its window
// controllers, shown, and closed with its last window. Lyre's documents are
// read-only: nothing here saves.
//
// Ownership: the document controller owns its documents, a document its
// window controllers. A closed document is deleted at the next turn of the
// event loop, so it may be closed from inside one of its windows' events.
//
// Threads: main thread only.

#include "Editor.h"
#include "core/Error.h"
#include "core/Url.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QWidget;

namespace lyre {

class WindowController;

class DocumentBase : public QObject, public EditorRegistration {
    Q_OBJECT
public:
    DocumentBase();
    ~DocumentBase() override;

    const Url& fileURL() const { return fileURL_; }
    void setFileURL(const Url& url);

    // The name set with setDisplayName, else the file's name.
    QString displayName() const;
    void setDisplayName(const QString& name);

    // Reads the file or throws Error; the type is the file's MIME type.
    virtual void readFromURL(const Url& url, const QString& typeName) = 0;
    // Makes and adds the document's window controllers; the default adds none.
    virtual void makeWindowControllers() {}

    void addWindowController(std::unique_ptr<WindowController> controller);
    const QList<WindowController*>& windowControllers() const { return windowControllers_; }
    void showWindows();

    bool isClosed() const { return closed_; }
    // Closes the windows and leaves the document controller; the document
    // itself goes at the next turn of the event loop. Subclasses let go of
    // what should not wait for that, then call this.
    virtual void close();
    // A window controller's window has closed: the document closes with it.
    void windowControllerDidClose(WindowController* controller);

    // Shows the error in a message box that is modal for the window (a
    // sheet), or for the application when there is none: the error's
    // description, else a general headline, with its recovery suggestion as
    // the informative text. Returns at once.
    void presentError(const Error& error, QWidget* window);

    // The editors with an edit of this document in progress, such as the
    // inspector's. Each ends its registration before it goes.
    void objectDidBeginEditing(Editor& editor) override;
    void objectDidEndEditing(Editor& editor) override;
    bool isEditing() const { return !editors_.isEmpty(); }

signals:
    void displayNameChanged();
    // Before the windows close.
    void willClose();

private:
    Url fileURL_;
    QString displayName_;
    bool hasDisplayName_ = false;
    QList<WindowController*> windowControllers_; // owned as QObject children
    bool closed_ = false;
    QList<Editor*> editors_;
};

// The message box of an error: `headline` when the error has no description.
void presentErrorMessage(const Error& error, const QString& headline, QWidget* window);

} // namespace lyre
