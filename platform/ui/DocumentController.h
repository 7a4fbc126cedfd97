#pragma once
// The document machinery: the open documents, the open panel, opening a file
// as a document (or bringing forward the window of the document that already
// shows it), presenting what went wrong, and the recent documents.
//
// The document types are the MIME types that the application's .desktop
// file declares (the bundle resource named after CFBundleIdentifier); the
// open panel offers them together, and all files.
//
// Threads: main thread only.

#include "core/Url.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

class QMenu;

namespace lyre {

class DocumentBase;
class Error;

class DocumentController : public QObject {
    Q_OBJECT
public:
    static DocumentController& shared();

    using DocumentFactory = std::function<std::unique_ptr<DocumentBase>()>;
    // The application's document class; one per application.
    static void setDocumentFactory(DocumentFactory factory);

    const QList<DocumentBase*>& documents() const { return documents_; }
    DocumentBase* documentForURL(const Url& url) const;

    // Runs the open panel and opens each file chosen there.
    void openDocument();
    bool isRunningOpenPanel() const { return runningOpenPanel_; }

    // Opens the files as documents and shows their windows: the first 16 at
    // once, the others as many per turn of the event loop as fit into a
    // slice of time, so that the loop keeps turning however many there are
    // (the instance socket and the quit signals are answered meanwhile). The
    // files that cannot be read share one message, naming the first few.
    // `done` runs once every file has been tried: before this returns when
    // there are no more than 16, or all fit into the first slice.
    // Batches handed over while one is being opened follow it in turn.
    void openDocuments(const QList<Url>& urls, std::function<void()> done = {});
    // How long one turn of the event loop may open files; 0 opens one a turn.
    void setOpeningSliceForTesting(int milliseconds) { openingSliceMs_ = milliseconds; }

    enum class Errors { Present, Ignore };
    // Reads the file into a new document, makes its windows and, with
    // `display`, shows them; a file already open only has its windows brought
    // forward. Null when the file cannot be read: the error is shown in a
    // message box unless told otherwise.
    DocumentBase* openDocumentWithContentsOfURL(const Url& url, bool display, Errors errors = Errors::Present);

    // Takes the document over.
    void addDocument(std::unique_ptr<DocumentBase> document);
    // Lets the document go; it is deleted at the next turn of the event loop.
    void removeDocument(DocumentBase* document);
    void closeAllDocuments();

    // Newest first, at most maximumRecentDocumentCount; kept in the state folder.
    QList<Url> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const Url& url);
    void clearRecentDocuments();
    static constexpr int maximumRecentDocumentCount = 10;
    // The "Open Recent" menu: the recent documents, filled each time it
    // opens, and "Clear Menu".
    std::unique_ptr<QMenu> makeOpenRecentMenu();

    struct OpenPanelRequest {
        QStringList nameFilters; // the document types first, then all files
        QString directory;
    };
    // Answers the chosen files, none when cancelled.
    using OpenPanel = std::function<QList<Url>(const OpenPanelRequest&)>;
    // Tests put a panel of their own here; null puts the standard one back.
    void setOpenPanel(OpenPanel panel);

    QStringList documentMimeTypes() const;
    QStringList openPanelNameFilters() const;

signals:
    void documentsChanged();
    void recentDocumentURLsChanged();
    // The open panel has closed, whether or not files were chosen.
    void openPanelDidEnd();

private:
    struct OpeningBatch {
        QList<Url> urls;
        qsizetype next = 0;
        qsizetype failures = 0;
        QList<Url> firstFailed; // the ones the message names
        std::shared_ptr<const Error> onlyError; // the first failure's error, shown as it is when it is the only one
        std::function<void()> done;
    };

    DocumentController();
    // Null when the file cannot be read: then throws the reason.
    DocumentBase* readDocument(const Url& url, bool display);
    void continueOpening();
    void presentOpenError(const Url& url, const Error& error);
    void presentOpenErrors(const OpeningBatch& batch);

    QList<DocumentBase*> documents_; // owned as QObject children
    std::deque<OpeningBatch> openingBatches_; // the front one is being opened
    bool opening_ = false;
    bool openingScheduled_ = false;
    int openingSliceMs_ = 50;
    OpenPanel openPanel_;
    QString lastDirectory_;
    bool runningOpenPanel_ = false;
};

} // namespace lyre
