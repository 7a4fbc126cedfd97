#pragma once
// Refuses to start the threads of one name, as a system without threads
// left would, for as long as it lives.

#include "core/Thread.h"

#include <string>

namespace lyre::test {

class ThreadRefusal {
public:
    explicit ThreadRefusal(std::string name)
    {
        setThreadStartRefusalForTesting([name = std::move(name)](const std::string& started) { return started == name; });
    }
    ~ThreadRefusal() { setThreadStartRefusalForTesting({}); }
    ThreadRefusal(const ThreadRefusal&) = delete;
    ThreadRefusal& operator=(const ThreadRefusal&) = delete;
};

} // namespace lyre::test
