#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace lyre::MainQueue {

void async(std::function<void()> block)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

void after(double seconds, std::function<void()> block)
{
    const int ms = int(std::lround(std::max(0.0, seconds) * 1000.0));
    async([ms, block = std::move(block)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(block));
    });
}

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace lyre::MainQueue
