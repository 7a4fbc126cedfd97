#pragma once
// Runs the main thread's event loop until a condition holds or time runs out.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace lyre::test {

template <typename Condition>
bool spinUntil(Condition condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace lyre::test
