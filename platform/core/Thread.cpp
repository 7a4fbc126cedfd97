// startThread runs on whichever thread asks; the new thread names itself
// before it runs its body.

#include "Thread.h"

#include "OperationQueue.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace lyre {

namespace {

std::mutex refusalMutex;
std::function<bool(const std::string&)> refusal; // guarded by refusalMutex

bool refused(const std::string& name)
{
    std::scoped_lock lock(refusalMutex);
    return refusal && refusal(name);
}

} // namespace

std::thread startThread(const std::string& name, std::function<void()> body)
{
    if (refused(name))
        throw std::system_error(EAGAIN, std::generic_category(), "thread " + name);
    return std::thread([name, body = std::move(body)] {
        setCurrentThreadName(name);
        body();
    });
}

Error threadStartError(const std::system_error& error)
{
    return Error::make(QStringLiteral("Couldn't start a thread: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(error.code().value()))));
}

void setThreadStartRefusalForTesting(std::function<bool(const std::string& name)> refuse)
{
    std::scoped_lock lock(refusalMutex);
    refusal = std::move(refuse);
}

} // namespace lyre
