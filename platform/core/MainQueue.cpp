#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

#if defined(__SANITIZE_THREAD__)
#define LYRE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LYRE_THREAD_SANITIZER 1
#endif
#endif

#ifdef LYRE_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace lyre::MainQueue {

namespace {

// Qt hands a block to the main thread under locks of its own, inside
// libQt6Core, where ThreadSanitizer can't see them: it would report every
// block as a race between the posting thread and the main thread. Under
// ThreadSanitizer the hand-off is told as the release and acquire it is, and
// Qt's own memory for it is left out of the checks; without it this is nothing.
#ifdef LYRE_THREAD_SANITIZER
char handOff;
struct HandOffToQt {
    HandOffToQt()
    {
        __tsan_release(&handOff);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    ~HandOffToQt() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }
};
void takeOverFromQt()
{
    __tsan_acquire(&handOff);
}
#else
struct HandOffToQt {};
void takeOverFromQt() {}
#endif

} // namespace

void async(std::function<void()> block)
{
    [[maybe_unused]] HandOffToQt handOff;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [block = std::move(block)] {
            takeOverFromQt();
            block();
        },
        Qt::QueuedConnection);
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
