#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The marker that a copy of the program runs for this user: a lock file in
// the user's runtime folder, held for the life of the copy. A copy that was
// killed leaves a lock whose process is gone; the next copy takes it over.
class InstanceLock
{
public:
    // `folder` empty: the user's runtime folder.
    explicit InstanceLock(const QString& folder = QString());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock; false when another live copy holds it.
    bool Acquire();
    bool IsHeld() const;
    void Release();

    // Whether a live copy holds the lock now (a stale lock of a dead process
    // does not count). Does not take it.
    bool OtherCopyRuns() const;

    QString LockPath() const;
    // The local socket through which a running copy takes requests, beside
    // the lock.
    QString ServerName() const;

    // The folder in use: runtime folder of the user, or the given one.
    static QString DefaultFolder();

private:
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
};
