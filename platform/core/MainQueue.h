#pragma once
// Work for the main thread, run by the Qt event loop in the order it was
// posted. Callable from any thread once the QCoreApplication exists. A block
// that has run is destroyed, with what it holds, on the main thread.

#include <functional>

namespace lyre::MainQueue {

void async(std::function<void()> block);
// Runs the block on the main thread once `seconds` have passed.
void after(double seconds, std::function<void()> block);
bool isMainThread();

} // namespace lyre::MainQueue
