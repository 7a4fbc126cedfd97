/*
 * Runs inside the measured lyre. At application start-up it installs a one-millisecond timer that
 * waits for one of two things, chosen by the wait variable: a document window that is exposed and
 * whose player has scheduled three buffers, or an exposed file dialog. On the first tick that
 * finds it, the timer writes one line to the report descriptor, closes it and stops. If the
 * descriptor variable is not set, nothing is installed.
 */
#include "LaunchProbe.h"

#include "app/Document.h"
#include "ui/DocumentController.h"
#include "ui/WindowController.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <unistd.h>

namespace lyre::bench {

namespace {

bool exposed(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed();
}

bool documentWindowReady()
{
    for (DocumentBase* base : DocumentController::shared().documents()) {
        auto* document = qobject_cast<Document*>(base);
        if (!document || !document->audioPlayer() || document->windowControllers().isEmpty())
            continue;
        WindowController* controller = document->windowControllers().first();
        // Only the first window controller of each document is checked, and it counts only once
        // its window is exposed and three buffers are scheduled.
        if (controller->isWindowLoaded() && exposed(controller->window())
            && document->audioPlayer()->cycleStateForTesting().buffersScheduled >= 3)
            return true;
    }
    return false;
}

bool openPanelReady()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(widget) && exposed(widget))
            return true;
    return false;
}

void installProbe()
{
    const char* fdText = std::getenv(launchReportFdVariable);
    if (!fdText)
        return;
    const int fd = std::atoi(fdText);
    // Any wait value other than panel, or no value at all, means the benchmark waits for the
    // document window.
    const bool panel = std::getenv(launchWaitVariable) && std::string(std::getenv(launchWaitVariable)) == "panel";
    // Parenting the timer to the application object keeps it alive without an owner here;
    // deleteLater frees it once it has reported.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fd, panel] {
        if (!(panel ? openPanelReady() : documentWindowReady()))
            return;
        timer->stop();
        timer->deleteLater();
        // The sizeof includes the terminating zero, so one is subtracted to write just the six
        // characters.
        const char line[] = "ready\n";
        [[maybe_unused]] const auto written = ::write(fd, line, sizeof line - 1);
        ::close(fd);
    });
    timer->start();
}

} // namespace

} // namespace lyre::bench

namespace {
void installLaunchProbe()
{
    lyre::bench::installProbe();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installLaunchProbe)
