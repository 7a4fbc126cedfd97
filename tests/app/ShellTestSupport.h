#pragma once
// What the shell's tests share: the fixtures, an open panel that records
// that it was shown, and reaching a document's window and player.

#include "AudioPlayer.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "core/UserDefaults.h"
#include "ui/Application.h"
#include "ui/DocumentController.h"
#include "ui/TabViewController.h"
#include "ui/WindowController.h"
#include "update/Updater.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QString>
#include <QTcpServer>
#include <QTest>
#include <cstdlib>

namespace lyre::test {

inline QString fixture(const QString& name)
{
    const char* folder = std::getenv("LYRE_FIXTURES");
    return QString::fromUtf8(folder ? folder : "fixtures") + QLatin1Char('/') + name;
}

inline QString shellFixture(const QString& name)
{
    return QStringLiteral(LYRE_SHELL_FIXTURES "/") + name;
}

// Stands in for the standard open panel: counts its showings and answers
// the files it was given.
struct OpenPanelProbe {
    int shown = 0;
    qint64 firstShownAfterMs = -1;
    QElapsedTimer clock;
    QList<Url> answer;

    OpenPanelProbe()
    {
        clock.start();
        DocumentController::shared().setOpenPanel([this](const DocumentController::OpenPanelRequest&) {
            if (shown++ == 0)
                firstShownAfterMs = clock.elapsed();
            return answer;
        });
    }
    ~OpenPanelProbe() { DocumentController::shared().setOpenPanel(nullptr); }
};

inline void closeAllDocuments()
{
    DocumentController::shared().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Before the first test: the defaults registered, an updater that does not
// reach for the network, and a tray, so that closing the last window does
// not end the run.
inline void prepareShell()
{
    AppDelegate::initialize();
    UserDefaults::standard().setValue(false, QString::fromLatin1(Updater::automaticallyChecksKey));
    Application::shared().setStatusAreaForTesting(true);
}

// After each test: no delegate, no document, not launched, no saved windows.
inline void resetShell()
{
    Application::shared().setDelegate(nullptr);
    closeAllDocuments();
    Application::shared().resetForTesting();
    Application::shared().setStatusAreaForTesting(true);
    QFile::remove(Application::shared().restoration().archivePath());
}

inline Document* open(const QString& path)
{
    return qobject_cast<Document*>(
        DocumentController::shared().openDocumentWithContentsOfURL(Url::fileURLWithPath(path), true));
}

inline Window* windowOf(const DocumentBase* document)
{
    return document && !document->windowControllers().isEmpty() ? document->windowControllers().first()->window()
                                                                 : nullptr;
}

inline TabViewController* tabsOf(const DocumentBase* document)
{
    return document && !document->windowControllers().isEmpty()
               ? qobject_cast<TabViewController*>(document->windowControllers().first()->contentViewController())
               : nullptr;
}

// The items of the window's menus, by their text.
inline QHash<QString, QAction*> menuItems(Window* window)
{
    QHash<QString, QAction*> items;
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            items.insert(item->text(), item);
    return items;
}

inline QMessageBox* visibleMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// A copy of a fixture under another name, in the folder.
inline QString copyAs(const QString& fixtureName, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile::remove(path);
    QFile::copy(fixture(fixtureName), path);
    return path;
}

} // namespace lyre::test
