#pragma once
// The application's delegate: it registers the default settings before it
// is made, starts the updater when launching has finished, offers the open
// panel half a second later when no document is open, checks for updates
// and sends feedback on request, and answers the feedback reporter's
// request for the report's parameters.
//
// A launch that was given files never offers the open panel, whatever became
// of them: an error about one of them stays in front. The user's Quit while
// exports run asks first, in a sheet on the frontmost window whose default
// keeps them; a confirmed Quit and a signal (SIGTERM, as a session that
// ends sends) cancel the exports still running, so that no half-written file
// is left behind.
//
// The storyboard's "Application" scene makes the one delegate together with
// the menus that every window carries.
//
// Threads: main thread only.

#include "feedback/FeedbackReporter.h"
#include "ui/Application.h"

#include <QObject>
#include <QVariantMap>

namespace lyre {

class Bundle;
class UserDefaults;

class AppDelegate : public QObject, public ApplicationDelegate, public FeedbackReporterDelegate {
    Q_OBJECT
public:
    // The class's own start: registers the defaults of the main bundle, once.
    static void initialize();
    // Registers the bundle's "Defaults" property list with the store; a
    // resource that does not read as a dictionary registers nothing.
    static void registerDefaults(const Bundle& bundle, UserDefaults& defaults);

    AppDelegate();

    void applicationDidFinishLaunching() override;
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;

    void showOpenDialog();
    void checkForUpdates();
    void sendFeedback();
    QVariantMap customParametersForFeedback() override;

    // The menus of the main interface: the application's, File and Window.
    std::vector<std::unique_ptr<QMenu>> makeMainMenu();
};

} // namespace lyre
