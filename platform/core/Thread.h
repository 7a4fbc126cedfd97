#pragma once
// Starting the system's own threads. Every thread of the engine, the outputs
// and the queues starts here, named, so that a thread the system cannot give
// (too many processes, too little memory) is one failure that the one who
// asked turns into an Error of its own document or export, never an abort.
//
// Threads: any thread may start one; the refusal for tests is set while no
// other thread starts one.

#include "core/Error.h"

#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace lyre {

// A thread that runs `body` under `name` (15 bytes at most are shown).
// Throws std::system_error, as std::thread does, when it cannot start.
std::thread startThread(const std::string& name, std::function<void()> body);

// What the user is told of a thread that could not start.
Error threadStartError(const std::system_error& error);

// For tests: threads whose name `refuse` accepts fail to start as when the
// system has none left to give. An empty function lifts the refusal.
void setThreadStartRefusalForTesting(std::function<bool(const std::string& name)> refuse);

} // namespace lyre
