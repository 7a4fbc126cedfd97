/*
 * Saves the document windows to a JSON archive and reopens them at launch. startSaving hooks
 * document-list changes, window moves and the application leaving the active state. Moves and list
 * changes go through a one-second single-shot timer that restarts on each change, and a
 * half-minute timer saves regardless. Each save encodes every loaded, visible, restorable window
 * of the open documents and skips the write when the bytes match the last ones written.
 * restoreWindows opens each entry's document once and gives all its windows that entry's frame and
 * delegate state.
 */
#include "WindowRestoration.h"

#include "Coder.h"
#include "DocumentBase.h"
#include "DocumentController.h"
#include "StateFolder.h"
#include "Window.h"
#include "WindowController.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace lyre {

namespace {

// An archive is an object whose windows array holds one entry per window: the document's file
// path, the frame state in Base64 and the values the delegate encoded.
const QString windowsKey = QStringLiteral("windows");
const QString fileKey = QStringLiteral("file");
const QString frameKey = QStringLiteral("frame");
const QString stateKey = QStringLiteral("state");

constexpr int quietMs = 1000;
constexpr int periodMs = 30'000;

} // namespace

QString WindowRestoration::defaultArchivePath()
{
    return applicationStateFolder() + QStringLiteral("/windows.json");
}

WindowRestoration::WindowRestoration(QString archivePath, QObject* parent)
    : QObject(parent), archivePath_(std::move(archivePath))
{
    // Restarted by every scheduleSave, so a burst of moves ends in one save a second after the
    // last.
    debounce_.setSingleShot(true);
    debounce_.setInterval(quietMs);
    connect(&debounce_, &QTimer::timeout, this, &WindowRestoration::saveWindows);
    periodic_.setInterval(periodMs);
    connect(&periodic_, &QTimer::timeout, this, &WindowRestoration::saveWindows);
}

int WindowRestoration::restoreWindows()
{
    QFile file(archivePath_);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonDocument archive = QJsonDocument::fromJson(file.readAll());
    // A missing, unreadable or malformed archive restores nothing.
    if (!archive.isObject() || !archive.object().value(windowsKey).isArray())
        return 0;

    int restored = 0;
    // Entries are saved per window but restored per document: with two entries for one document,
    // the first entry's frame and state go to both windows, the second is skipped, and the count
    // rises by one.
    QSet<DocumentBase*> seen;
    for (const QJsonValue& value : archive.object().value(windowsKey).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(fileKey).toString();
        // What is no regular file now (a FIFO would hold the launch) is skipped
        // as one that has gone.
        if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile())
            continue;
        DocumentBase* document = DocumentController::shared().openDocumentWithContentsOfURL(
            Url::fileURLWithPath(path), false, DocumentController::Errors::Ignore);
        if (!document || seen.contains(document))
            continue;
        seen.insert(document);
        const QByteArray frame = QByteArray::fromBase64(entry.value(frameKey).toString().toLatin1());
        Coder coder(entry.value(stateKey).toObject().toVariantMap());
        for (WindowController* controller : document->windowControllers()) {
            Window* window = controller->window();
            if (!window)
                continue;
            window->setFrameState(frame);
            if (WindowDelegate* delegate = window->delegate())
                delegate->windowDidDecodeRestorableState(*window, coder);
        }
        document->showWindows();
        ++restored;
    }
    return restored;
}

QByteArray WindowRestoration::encodeWindows() const
{
    QJsonArray windows;
    for (DocumentBase* document : DocumentController::shared().documents()) {
        if (document->isClosed())
            continue;
        for (WindowController* controller : document->windowControllers()) {
            // Unloaded windows are skipped, since window() would create them.
            Window* window = controller->isWindowLoaded() ? controller->window() : nullptr;
            if (!window || !window->isRestorable() || !window->isVisible())
                continue;
            Coder coder;
            if (WindowDelegate* delegate = window->delegate())
                delegate->windowWillEncodeRestorableState(*window, coder);
            windows.append(QJsonObject{
                {fileKey, document->fileURL().path()},
                {frameKey, QString::fromLatin1(window->frameState().toBase64())},
                {stateKey, QJsonObject::fromVariantMap(coder.values())},
            });
        }
    }
    return QJsonDocument(QJsonObject{{windowsKey, windows}}).toJson();
}

bool WindowRestoration::saveWindows()
{
    debounce_.stop();
    const QByteArray bytes = encodeWindows();
    // Identical bytes are not written again, unless the archive file has gone.
    if (bytes == lastWritten_ && QFileInfo::exists(archivePath_))
        return true;
    // On failure lastWritten_ is kept, so the next save tries again.
    if (!writeFileAtomically(archivePath_, bytes))
        return false;
    lastWritten_ = bytes;
    return true;
}

void WindowRestoration::scheduleSave()
{
    // Window moves still connected after stopSaving end here, since stopSaving does not disconnect
    // them.
    if (saving_)
        debounce_.start();
}

void WindowRestoration::startSaving()
{
    // A second call would connect both handlers twice.
    if (saving_)
        return;
    saving_ = true;
    connect(&DocumentController::shared(), &DocumentController::documentsChanged, this, [this] {
        // A new document's windows are made just after it joins the list.
        QTimer::singleShot(0, this, &WindowRestoration::watchWindows);
        scheduleSave();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (saving_ && state != Qt::ApplicationActive)
            saveWindows();
    });
    watchWindows();
    periodic_.start();
    scheduleSave();
}

void WindowRestoration::stopSaving()
{
    saving_ = false;
    debounce_.stop();
    periodic_.stop();
    disconnect(&DocumentController::shared(), nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
}

void WindowRestoration::watchWindows()
{
    for (DocumentBase* document : DocumentController::shared().documents())
        for (WindowController* controller : document->windowControllers())
            if (Window* window = controller->isWindowLoaded() ? controller->window() : nullptr)
                connect(window, &Window::frameChanged, this, &WindowRestoration::scheduleSave, Qt::UniqueConnection);
}

} // namespace lyre
