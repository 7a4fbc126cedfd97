/*
 * Opens documents for files and keeps the lists of open documents and recent files. Requests queue
 * as batches that continueOpening works through in slices of the event loop. Each file goes
 * through readDocument, which shows an already open document for the same file or makes one with
 * the factory, reads it, adopts it, makes and shows its windows and records it as recent. Failures
 * are gathered per batch into one message shown when the batch ends. The recent list is a JSON
 * array of paths in the application state folder.
 */
#include "DocumentController.h"

#include "DocumentBase.h"
#include "StateFolder.h"
#include "core/Bundle.h"
#include "core/SharedObjects.h"
#include "core/Error.h"
#include "core/FileManager.h"
#include "core/Strings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>

namespace lyre {

namespace {

DocumentController::DocumentFactory& documentFactory()
{
    // One factory shared by setDocumentFactory and readDocument; while it is unset, readDocument
    // opens nothing and returns null.
    static DocumentController::DocumentFactory factory;
    return factory;
}

QString recentDocumentsPath()
{
    return applicationStateFolder() + QStringLiteral("/recent-documents.json");
}

QList<Url> standardOpenPanel(const DocumentController::OpenPanelRequest& request)
{
    // The filters are joined with ";;", the separator QFileDialog expects; a cancelled dialog
    // gives no paths and so no URLs.
    const QStringList paths = QFileDialog::getOpenFileNames(nullptr, localized("Open"), request.directory,
                                                            request.nameFilters.join(QStringLiteral(";;")));
    QList<Url> urls;
    for (const QString& path : paths)
        urls.append(Url::fileURLWithPath(path));
    return urls;
}

// How many of the files that failed together a message names.
constexpr qsizetype namedFailures = 5;
// The first files of a batch open at once, whatever they take: a launch's
// few files are open when launching finishes, those of a hand-off when it
// returns.
constexpr qsizetype immediateFiles = 16;

bool sameFile(const Url& a, const Url& b)
{
    // Equal paths decide at once; otherwise FileManager compares the files, so two different paths
    // to one file count as the same document.
    return a.path() == b.path() || FileManager::isSameFile(a.path(), b.path());
}

} // namespace

DocumentController& DocumentController::shared()
{
    // Held by QPointer, so a call after the instance is destroyed makes a new one.
    static QPointer<DocumentController> instance;
    if (!instance) {
        instance = new DocumentController;
        SharedObjects::keep(instance);
    }
    return *instance;
}

DocumentController::DocumentController() = default;

void DocumentController::setDocumentFactory(DocumentFactory factory)
{
    documentFactory() = std::move(factory);
}

DocumentBase* DocumentController::documentForURL(const Url& url) const
{
    for (DocumentBase* document : documents_)
        if (sameFile(document->fileURL(), url))
            return document;
    return nullptr;
}

void DocumentController::openDocument()
{
    // The panel can turn the event loop, and a second request made during that time is ignored.
    if (runningOpenPanel_)
        return;
    runningOpenPanel_ = true;
    OpenPanelRequest request{openPanelNameFilters(), lastDirectory_};
    const QList<Url> urls = openPanel_ ? openPanel_(request) : standardOpenPanel(request);
    runningOpenPanel_ = false;
    if (!urls.isEmpty())
        lastDirectory_ = urls.constLast().deletingLastPathComponent().path();
    // done may run on a later turn of the event loop, so it checks that the controller still
    // exists before signalling.
    QPointer<DocumentController> self(this);
    openDocuments(urls, [self] {
        if (self)
            emit self->openPanelDidEnd();
    });
}

void DocumentController::openDocuments(const QList<Url>& urls, std::function<void()> done)
{
    OpeningBatch batch;
    batch.urls = urls;
    batch.done = std::move(done);
    openingBatches_.push_back(std::move(batch));
    // When a continuation is already scheduled, the new batch simply waits in the queue for it.
    if (!openingScheduled_)
        continueOpening();
}

void DocumentController::continueOpening()
{
    openingScheduled_ = false;
    // A document's opening may turn the event loop itself: the turn that
    // is running goes on with the files.
    if (opening_)
        return;
    opening_ = true;
    QElapsedTimer slice;
    slice.start();
    bool first = true;
    while (!openingBatches_.empty()) {
        OpeningBatch& batch = openingBatches_.front();
        while (batch.next < batch.urls.size()) {
            // The first file of each turn always opens, so every turn makes progress. A batch's
            // first 16 files never yield, and after that a turn ends once openingSliceMs_ has
            // passed. For example, in a 40-file batch the 17th file (next 16) is deferred to a
            // later turn if the slice has run out.
            if (!first && batch.next >= immediateFiles && slice.elapsed() >= openingSliceMs_) {
                opening_ = false;
                openingScheduled_ = true;
                QTimer::singleShot(0, this, &DocumentController::continueOpening);
                return;
            }
            first = false;
            const Url url = batch.urls[batch.next++];
            try {
                readDocument(url, true);
            } catch (const Error& error) {
                // The error is kept only for the first failure, to show it alone when it is the
                // only one; at most five failed URLs are kept for naming.
                if (batch.failures++ == 0)
                    batch.onlyError = std::make_shared<const Error>(error);
                if (batch.firstFailed.size() < namedFailures)
                    batch.firstFailed.append(url);
            }
        }
        // The batch leaves the queue before its message and done run. A batch that done queues
        // then runs after it, and this one never finishes twice.
        const OpeningBatch finished = std::move(openingBatches_.front());
        openingBatches_.pop_front();
        presentOpenErrors(finished);
        if (finished.done)
            finished.done();
    }
    opening_ = false;
}

DocumentBase* DocumentController::openDocumentWithContentsOfURL(const Url& url, bool display, Errors errors)
{
    try {
        return readDocument(url, display);
    } catch (const Error& error) {
        // Errors::Present shows a message box; any other choice only prints a line.
        if (errors == Errors::Present)
            presentOpenError(url, error);
        else
            printLine(QStringLiteral("Couldn't reopen %1: %2").arg(url.path(), error.description()));
        return nullptr;
    }
}

DocumentBase* DocumentController::readDocument(const Url& url, bool display)
{
    // An open document for the same file is shown, not read again.
    if (DocumentBase* open = documentForURL(url)) {
        if (display)
            open->showWindows();
        return open;
    }
    if (!documentFactory())
        return nullptr;
    std::unique_ptr<DocumentBase> document = documentFactory()();
    document->setFileURL(url);
    // Only a regular file is read for its type: reading a FIFO would wait
    // for a writer. The document refuses what is not one.
    const QString type = QMimeDatabase()
                             .mimeTypeForFile(url.path(), QFileInfo(url.path()).isFile()
                                                              ? QMimeDatabase::MatchDefault
                                                              : QMimeDatabase::MatchExtension)
                             .name();
    // readFromURL throws on failure, and the document, still held by the unique_ptr, is destroyed:
    // it is never added or recorded as recent.
    document->readFromURL(url, type);
    DocumentBase* raw = document.get();
    addDocument(std::move(document));
    raw->makeWindowControllers();
    if (display)
        raw->showWindows();
    noteNewRecentDocumentURL(url);
    return raw;
}

void DocumentController::presentOpenError(const Url& url, const Error& error)
{
    presentErrorMessage(error,
                        localized("The document “%1” could not be opened.").arg(url.lastPathComponent()),
                        nullptr);
}

void DocumentController::presentOpenErrors(const OpeningBatch& batch)
{
    if (batch.failures == 0)
        return;
    if (batch.failures == 1) {
        // A single failure shows its own error under a headline naming the file.
        presentOpenError(batch.firstFailed.constFirst(), *batch.onlyError);
        return;
    }
    QStringList names;
    for (const Url& url : batch.firstFailed)
        names.append(localized("“%1”").arg(url.lastPathComponent()));
    // For example, 8 failures with 5 names kept gives "“a”, “b”, “c”, “d”, “e” and 3 more." under
    // "8 documents could not be opened."
    const qsizetype more = batch.failures - batch.firstFailed.size();
    const QString named = names.join(localized(", "));
    const QString list = more > 0 ? localized("%1 and %2 more.").arg(named, QString::number(more))
                                  : localized("%1.").arg(named);
    const QString headline = localized("%1 documents could not be opened.").arg(batch.failures);
    // The error has no description, so the headline becomes the text and the list becomes the
    // informative text.
    presentErrorMessage(Error(Error::LyreDomain, Error::LyreCode, {{Error::RecoverySuggestionKey, list}}), headline,
                        nullptr);
}

void DocumentController::addDocument(std::unique_ptr<DocumentBase> document)
{
    DocumentBase* raw = document.release();
    raw->setParent(this);
    documents_.append(raw);
    emit documentsChanged();
}

void DocumentController::removeDocument(DocumentBase* document)
{
    if (!documents_.removeOne(document))
        return;
    // Deletion waits for the event loop, so a document may be closed from inside one of its own
    // windows' events.
    document->deleteLater();
    emit documentsChanged();
}

void DocumentController::closeAllDocuments()
{
    // A copy is iterated because each close removes the document from documents_.
    for (DocumentBase* document : QList<DocumentBase*>(documents_))
        document->close();
}

QList<Url> DocumentController::recentDocumentURLs() const
{
    QFile file(recentDocumentsPath());
    // A missing or unreadable file gives an empty list. Entries that are not strings or not
    // absolute paths are skipped, and at most maximumRecentDocumentCount are returned.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Url> urls;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array())
        if (value.isString() && QFileInfo(value.toString()).isAbsolute())
            urls.append(Url::fileURLWithPath(value.toString()));
    return urls.mid(0, maximumRecentDocumentCount);
}

void DocumentController::noteNewRecentDocumentURL(const Url& url)
{
    QList<Url> urls = recentDocumentURLs();
    // Any earlier entry for the same path is dropped before the new one goes first: [b, a] after
    // opening a becomes [a, b].
    urls.removeIf([&](const Url& known) { return known.path() == url.path(); });
    urls.prepend(url);
    QJsonArray paths;
    for (const Url& known : urls.mid(0, maximumRecentDocumentCount))
        paths.append(known.path());
    writeFileAtomically(recentDocumentsPath(), QJsonDocument(paths).toJson());
    emit recentDocumentURLsChanged();
}

void DocumentController::clearRecentDocuments()
{
    writeFileAtomically(recentDocumentsPath(), QJsonDocument(QJsonArray()).toJson());
    emit recentDocumentURLsChanged();
}

std::unique_ptr<QMenu> DocumentController::makeOpenRecentMenu()
{
    auto menu = std::make_unique<QMenu>(localized("Open Recent"));
    QMenu* raw = menu.get();
    // Rebuilt from the file on every aboutToShow, so the menu follows changes made since it was
    // made. clear() deletes the previous actions.
    const auto fill = [this, raw] {
        raw->clear();
        const QList<Url> urls = recentDocumentURLs();
        for (const Url& url : urls) {
            QAction* item = raw->addAction(url.lastPathComponent());
            item->setToolTip(url.path());
            connect(item, &QAction::triggered, this, [this, url] { openDocumentWithContentsOfURL(url, true); });
        }
        raw->addSeparator();
        QAction* clear = raw->addAction(localized("Clear Menu"));
        clear->setEnabled(!urls.isEmpty());
        connect(clear, &QAction::triggered, this, &DocumentController::clearRecentDocuments);
    };
    fill();
    connect(raw, &QMenu::aboutToShow, raw, fill);
    return menu;
}

void DocumentController::setOpenPanel(OpenPanel panel)
{
    openPanel_ = std::move(panel);
}

QStringList DocumentController::documentMimeTypes() const
{
    // The MimeType= line of the application's .desktop file, named by its bundle identifier, lists
    // the types. mid(9) drops the 9-character key, and empty entries between semicolons are
    // skipped.
    const QString identifier = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
    QFile desktop(Bundle::main().pathForResource(identifier, QStringLiteral("desktop")));
    if (!desktop.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : desktop.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return {};
}

QStringList DocumentController::openPanelNameFilters() const
{
    QMimeDatabase database;
    QStringList patterns;
    // Each glob is listed once even when several types share it; "All files" is always offered,
    // last.
    for (const QString& name : documentMimeTypes())
        for (const QString& glob : database.mimeTypeForName(name).globPatterns())
            if (!patterns.contains(glob))
                patterns.append(glob);
    QStringList filters;
    if (!patterns.isEmpty())
        filters.append(localized("Audio and video files (%1)").arg(patterns.join(QLatin1Char(' '))));
    filters.append(localized("All files (*)"));
    return filters;
}

} // namespace lyre
