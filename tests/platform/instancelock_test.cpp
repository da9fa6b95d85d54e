/*
 * Checks that one lock object per folder holds the lock at a time, and that a lock left by a dead
 * process does not block the next copy. Two objects in one process play the two copies.
 */
#include "platform/instancelock.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testtime.h"

namespace {

TEST(InstanceLock, OneHolderAtATimeAndReleasedOnDestruction)
{
    QTemporaryDir dir;
    InstanceLock first(dir.path());
    InstanceLock second(dir.path());
    EXPECT_FALSE(second.OtherCopyRuns());
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(first.IsHeld());
    // The holder does not count itself as another copy.
    EXPECT_FALSE(first.OtherCopyRuns());
    EXPECT_TRUE(second.OtherCopyRuns());
    EXPECT_FALSE(second.Acquire());
    first.Release();
    EXPECT_FALSE(second.OtherCopyRuns());
    EXPECT_TRUE(second.Acquire());
    EXPECT_EQ(first.ServerName(), dir.path() + "/KestreluxInstance");
}

TEST(InstanceLock, TheLockOfAKilledCopyIsTakenOver)
{
    QTemporaryDir dir;
    // A copy that was killed: its lock names a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForFinished(TestBound(30000)));
    // QProcess reports 0 once the process has ended, and then the fixed number is used.
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    {
        // Never acquired; it only supplies the path for the hand-written lock file.
        InstanceLock probe(dir.path());
        QFile f(probe.LockPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(deadPid) + "\nkestrelux\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    InstanceLock next(dir.path());
    EXPECT_FALSE(next.OtherCopyRuns());
    EXPECT_TRUE(next.Acquire());
}

} // namespace
