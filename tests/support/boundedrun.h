#pragma once
// Runs a piece of work in a child process under a bound on its processor
// time and on how far its memory grows, for tests of small files that once
// cost minutes or gigabytes: such a test fails with a report instead of
// hanging the run or taking the machine's memory. The bounds only catch a
// hang; they are scaled like every other bound of the tests (TestBound).
// The child reports nothing else: the test checks the work's result itself,
// in its own process, once the child ended within the bounds.

#include <QFile>
#include <QString>

#include <functional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testtime.h"

namespace boundedrun {

// Resident bytes of this process now.
inline qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Empty when `work` ended in a child within `cpuMs` of processor time (and
// as long again of waiting) and grew the child's resident memory by at most
// `growthBytes`; otherwise what went wrong.
inline QString Run(const std::function<void()>& work, int cpuMs, qint64 growthBytes)
{
    const int boundMs = TestBound(cpuMs);
    const pid_t child = fork();
    if (child < 0)
        return QStringLiteral("cannot start a child: fork failed");
    if (child == 0) {
        const rlim_t seconds = rlim_t((boundMs + 999) / 1000);
        const rlimit cpu{seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        const qint64 before = ResidentBytes();
        work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        _exit(qint64(usage.ru_maxrss) * 1024 - before > growthBytes ? 3 : 0);
    }
    int status = 0;
    pid_t ended = 0;
    // Waits for the child's end; the wall bound only catches a child that
    // waits for something instead of working.
    const bool done = WaitUntil(
        [&] {
            ended = waitpid(child, &status, WNOHANG);
            return ended != 0;
        },
        2 * cpuMs);
    if (!done) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return QStringLiteral("still running after %1 ms").arg(2 * boundMs);
    }
    if (ended < 0)
        return QStringLiteral("lost the child");
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return sig == SIGXCPU || sig == SIGKILL
                   ? QStringLiteral("used more than %1 ms of processor time").arg(boundMs)
                   : QStringLiteral("ended by signal %1").arg(sig);
    }
    if (WEXITSTATUS(status) == 3)
        return QStringLiteral("grew by more than %1 MB").arg(growthBytes >> 20);
    return WEXITSTATUS(status) == 0 ? QString() : QStringLiteral("exited with %1").arg(WEXITSTATUS(status));
}

} // namespace boundedrun
