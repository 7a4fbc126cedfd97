/*
 * Implements the application delegate that the storyboard's "Application" scene creates once
 * defaults are registered, and whose menus that scene hands to the application. After launch it
 * brings up the updater and, unless files were given, asks for the open panel half a second later.
 * A quit during running exports shows a sheet and answers the application later from that sheet's
 * result. The menus are built here, and their items call back into the delegate, the document
 * controller or the application.
 */
#include "AppDelegate.h"

#include "AudioExporter.h"
#include "core/Bundle.h"
#include "core/MainQueue.h"
#include "core/Strings.h"
#include "core/UserDefaults.h"
#include "ui/DocumentController.h"
#include "ui/Storyboard.h"
#include "update/Updater.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <mutex>

namespace lyre {

// Defaults are registered before the delegate exists, so anything the delegate or its menus read
// already sees them; the menus come from the delegate because their items call its methods.
LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Application"), [](const Storyboard&) {
    AppDelegate::initialize();
    auto delegate = std::make_unique<AppDelegate>();
    Application::shared().setMainMenu(delegate->makeMainMenu());
    return delegate;
})

void AppDelegate::initialize()
{
    // call_once keeps registration to one time even if the scene is instantiated again.
    static std::once_flag once;
    std::call_once(once, [] { registerDefaults(Bundle::main(), UserDefaults::standard()); });
}

AppDelegate::AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // FFmpeg registers its formats, codecs and protocols itself since 4.0:
    // there is nothing to call before the first file opens.
    Updater::shared();
    if (Application::shared().launchedWithFiles())
        return;
    // The QPointer turns the delayed call into a no-op if the delegate is destroyed within the
    // half second.
    MainQueue::after(0.5, [delegate = QPointer<AppDelegate>(this)] {
        if (delegate)
            delegate->showOpenDialog();
    });
}

// Returns Now when nothing exports; otherwise Later, and the answer reaches the application only
// when the sheet finishes.
ApplicationDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    if (!AudioExporter::hasRunningExports())
        return TerminateReply::Now;
    // On the frontmost window, modal to it only; with no window, on its own.
    QWidget* front = Application::shared().mainWindow();
    if (!front)
        front = QApplication::activeWindow();
    // Heap-allocated because the method returns before the user answers; WA_DeleteOnClose frees it
    // afterwards.
    auto* sheet = new QMessageBox(QMessageBox::Warning, QString(), localized("Quit and stop the running exports?"),
                                  QMessageBox::NoButton, front);
    sheet->setObjectName(QStringLiteral("quitSheet"));
    sheet->setInformativeText(localized("The exports that have not finished are cancelled and their files removed."));
    QPushButton* keep = sheet->addButton(localized("Keep Exporting"), QMessageBox::RejectRole);
    QPushButton* quit = sheet->addButton(localized("Quit"), QMessageBox::DestructiveRole);
    // Return and Escape both keep exporting, so quitting needs a click on Quit itself.
    sheet->setDefaultButton(keep);
    sheet->setEscapeButton(keep);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(front ? Qt::WindowModal : Qt::ApplicationModal);
    // Any way of dismissing the sheet other than Quit replies false; `this` as context drops the
    // reply if the delegate is gone.
    connect(sheet, &QMessageBox::finished, this, [sheet, quit] {
        Application::shared().replyToApplicationShouldTerminate(sheet->clickedButton() == quit);
    });
    // open() returns at once, unlike exec(), so the event loop and the exports keep running under
    // the sheet.
    sheet->open();
    return TerminateReply::Later;
}

void AppDelegate::applicationWillTerminate()
{
    // An export cut off by the end of the process would leave a partial file.
    AudioExporter::cancelAllExports();
}

void AppDelegate::showOpenDialog()
{
    // A document opened during the launch delay, by the user or otherwise, cancels the open panel.
    if (!DocumentController::shared().documents().isEmpty())
        return;
    DocumentController::shared().openDocument();
}

void AppDelegate::checkForUpdates()
{
    Updater::shared().checkForUpdates();
}

void AppDelegate::sendFeedback()
{
    FeedbackReporter& reporter = FeedbackReporter::shared();
    reporter.setDelegate(this);
    reporter.reportFeedback();
}

QVariantMap AppDelegate::customParametersForFeedback()
{
    const Bundle& bundle = Bundle::main();
    QVariantMap parameters;
    const std::pair<const char*, const char*> entries[] = {
        {"identifier", "CFBundleIdentifier"},
        {"application", "CFBundleName"},
        {"version", "CFBundleShortVersionString"},
    };
    // Info keys that are absent give an invalid QVariant and are left out, so the map can hold
    // fewer than three entries.
    for (const auto& [parameter, key] : entries)
        if (const QVariant value = bundle.objectForInfoDictionaryKey(QString::fromLatin1(key)); value.isValid())
            parameters.insert(QString::fromLatin1(parameter), value);
    return parameters;
}

std::vector<std::unique_ptr<QMenu>> AppDelegate::makeMainMenu()
{
    // A missing CFBundleName gives an empty string, so the application menu and its About item
    // carry no name.
    const QString name = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    const Storyboard storyboard = Storyboard::main();
    // A standard key gives every binding the desktop has for it (Close is Ctrl+W and Ctrl+F4).
    const auto item = [](QMenu* menu, const QString& title, const QList<QKeySequence>& shortcuts, auto action) {
        QAction* added = menu->addAction(title);
        added->setShortcuts(shortcuts);
        // The menu is the connection's context, so the action's slot goes away with the menu.
        QObject::connect(added, &QAction::triggered, menu, action);
        return added;
    };
    // Enabled when the storyboard has the window's scene.
    const auto windowItem = [&](QMenu* menu, const QString& title, const QString& scene,
                                const QList<QKeySequence>& shortcuts) {
        // The scene name is copied into the slot because the lambda outlives this call.
        item(menu, title, shortcuts, [scene] { Application::shared().showStoryboardWindow(scene); })
            ->setEnabled(storyboard.containsControllerWithIdentifier(scene));
    };

    auto application = std::make_unique<QMenu>(name);
    windowItem(application.get(), localized("About %1").arg(name), QStringLiteral("About Window Controller"), {});
    application->addSeparator();
    windowItem(application.get(), localized("Preferences…"), QStringLiteral("Preferences Window Controller"),
               {QKeySequence(Qt::CTRL | Qt::Key_Comma)});
    application->addSeparator();
    item(application.get(), localized("Check for Updates…"), {}, [this] { checkForUpdates(); });
    item(application.get(), localized("Send Feedback…"), {}, [this] { sendFeedback(); });
    application->addSeparator();
    item(application.get(), localized("Quit"), QKeySequence::keyBindings(QKeySequence::Quit),
         [] { Application::shared().terminate(); });

    auto file = std::make_unique<QMenu>(localized("File"));
    item(file.get(), localized("Open…"), QKeySequence::keyBindings(QKeySequence::Open),
         [] { DocumentController::shared().openDocument(); });
    // Ownership moves to the file menu's Qt parent; passing its own window flags keeps it a popup,
    // since setParent with a parent alone resets them.
    QMenu* recent = DocumentController::shared().makeOpenRecentMenu().release();
    recent->setParent(file.get(), recent->windowFlags());
    file->addMenu(recent);
    file->addSeparator();
    // Whichever window is in front, panels and dialogs too, as the one menu
    // bar of the Mac closes them.
    item(file.get(), localized("Close"), QKeySequence::keyBindings(QKeySequence::Close), [] {
        // With no active window the shortcut does nothing.
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    })->setShortcutContext(Qt::ApplicationShortcut);

    auto window = std::make_unique<QMenu>(localized("Window"));
    windowItem(window.get(), localized("Inspector"), QStringLiteral("Inspector Window Controller"),
               {QKeySequence(Qt::CTRL | Qt::Key_I)});

    // The order pushed here is the order of the menus in the bar.
    std::vector<std::unique_ptr<QMenu>> menus;
    menus.push_back(std::move(application));
    menus.push_back(std::move(file));
    menus.push_back(std::move(window));
    return menus;
}

} // namespace lyre
