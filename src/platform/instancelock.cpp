/*
 * Lets one copy of the program claim a folder through a lock file, and lets others find out
 * whether it is claimed. Acquire stores the QLockFile in lock_ only once it is locked; Release or
 * the destructor gives it up. OtherCopyRuns tries the same file with a lock object of its own and
 * leaves lock_ untouched.
 */
#include "platform/instancelock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace {
const char* const kLockName = "KestreluxMutex.lock";
const char* const kServerName = "KestreluxInstance";
} // namespace

QString InstanceLock::DefaultFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

InstanceLock::InstanceLock(const QString& folder)
    : folder_(folder.isEmpty() ? DefaultFolder() : folder)
{
}

InstanceLock::~InstanceLock() { Release(); }

QString InstanceLock::LockPath() const { return folder_ + QLatin1Char('/') + QLatin1String(kLockName); }

QString InstanceLock::ServerName() const { return folder_ + QLatin1Char('/') + QLatin1String(kServerName); }

bool InstanceLock::Acquire()
{
    if (IsHeld())
        return true;
    QDir().mkpath(folder_);
    auto lock = std::make_unique<QLockFile>(LockPath());
    // Held for the whole life of the copy: age alone never makes it stale;
    // only a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);
    return true;
}

bool InstanceLock::IsHeld() const { return lock_ && lock_->isLocked(); }

void InstanceLock::Release()
{
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool InstanceLock::OtherCopyRuns() const
{
    // Our own lock would make the probe fail too, so it is ruled out first.
    if (IsHeld())
        return false;
    QLockFile probe(LockPath());
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Only a lock held elsewhere counts; denied access also makes the probe fail but yields false.
    return probe.error() == QLockFile::LockFailedError;
}
