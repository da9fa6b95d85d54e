/*
 * Sets, clears and polls a flag shared between threads.
 */
#include "foundation/completionflag.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

void CompletionFlag::Reset()
{
    QMutexLocker lock(&mutex);
    done = false;
}

void CompletionFlag::Set()
{
    QMutexLocker lock(&mutex);
    done = true;
}

bool CompletionFlag::Wait(int milliseconds) const
{
    QElapsedTimer timer;
    timer.start();
    while (!done.load()) {
        // Reading the flag again catches an answer that arrived after the loop's own test.
        if (timer.elapsed() >= milliseconds)
            return done.load();
        QThread::msleep(20);
    }
    return true;
}
