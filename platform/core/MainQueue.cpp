#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <utility>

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

// What Qt carries to the main thread. Qt shares it between the posting call
// and the event, and whichever lets go last destroys it: at times the posting
// thread, after the main thread has run it. So the block is moved out to run,
// and it ends, with everything it holds, on the main thread. A block that
// never runs (the application quits first) is destroyed with Qt's queue,
// which takes it over from Qt as much as running it does.
class Posted {
public:
    explicit Posted(std::function<void()> block) : block_(std::move(block)) {}
    Posted(Posted&&) = default;
    Posted& operator=(Posted&&) = delete;
    ~Posted() { takeOverFromQt(); }

    void operator()()
    {
        takeOverFromQt();
        const auto run = std::exchange(block_, nullptr);
        run();
    }

private:
    std::function<void()> block_;
};

} // namespace

void async(std::function<void()> block)
{
    [[maybe_unused]] HandOffToQt handOff;
    QMetaObject::invokeMethod(QCoreApplication::instance(), Posted(std::move(block)), Qt::QueuedConnection);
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
