#pragma once
// A process that a test starts ends with the test: should the test process
// die (a crash, a sanitizer's abort, a time-out's kill) before it ends the
// child itself, the kernel kills the child, which would otherwise live on,
// parented to init, holding its sockets and files for the tests after it.
//
// Call before QProcess::start, from the thread that starts it and lives as
// long as the test (the kernel watches the thread that forked).

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace lyre::test {

inline void endWithThisProcess(QProcess& process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test died between the fork and the line above.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

} // namespace lyre::test
