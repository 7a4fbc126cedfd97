#include "DocumentController.h"

#include "DocumentBase.h"
#include "StateFolder.h"
#include "core/Bundle.h"
#include "core/SharedObjects.h"
#include "core/Error.h"
#include "core/FileManager.h"
#include "core/Strings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>

namespace lyre {

namespace {

DocumentController::DocumentFactory& documentFactory()
{
    static DocumentController::DocumentFactory factory;
    return factory;
}

QString recentDocumentsPath()
{
    return applicationStateFolder() + QStringLiteral("/recent-documents.json");
}

QList<Url> standardOpenPanel(const DocumentController::OpenPanelRequest& request)
{
    const QStringList paths = QFileDialog::getOpenFileNames(nullptr, localized("Open"), request.directory,
                                                            request.nameFilters.join(QStringLiteral(";;")));
    QList<Url> urls;
    for (const QString& path : paths)
        urls.append(Url::fileURLWithPath(path));
    return urls;
}

bool sameFile(const Url& a, const Url& b)
{
    return a.path() == b.path() || FileManager::isSameFile(a.path(), b.path());
}

} // namespace

DocumentController& DocumentController::shared()
{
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
    if (runningOpenPanel_)
        return;
    runningOpenPanel_ = true;
    OpenPanelRequest request{openPanelNameFilters(), lastDirectory_};
    const QList<Url> urls = openPanel_ ? openPanel_(request) : standardOpenPanel(request);
    runningOpenPanel_ = false;
    for (const Url& url : urls) {
        lastDirectory_ = url.deletingLastPathComponent().path();
        openDocumentWithContentsOfURL(url, true);
    }
    emit openPanelDidEnd();
}

DocumentBase* DocumentController::openDocumentWithContentsOfURL(const Url& url, bool display, Errors errors)
{
    if (DocumentBase* open = documentForURL(url)) {
        if (display)
            open->showWindows();
        return open;
    }
    if (!documentFactory())
        return nullptr;
    std::unique_ptr<DocumentBase> document = documentFactory()();
    document->setFileURL(url);
    try {
        const QString type = QMimeDatabase().mimeTypeForFile(url.path()).name();
        document->readFromURL(url, type);
    } catch (const Error& error) {
        if (errors == Errors::Present)
            presentOpenError(url, error);
        else
            printLine(QStringLiteral("Couldn't reopen %1: %2").arg(url.path(), error.description()));
        return nullptr;
    }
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
    document->deleteLater();
    emit documentsChanged();
}

void DocumentController::closeAllDocuments()
{
    for (DocumentBase* document : QList<DocumentBase*>(documents_))
        document->close();
}

QList<Url> DocumentController::recentDocumentURLs() const
{
    QFile file(recentDocumentsPath());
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
