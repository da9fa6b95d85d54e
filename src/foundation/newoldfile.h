#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Replaces a file by new contents through two renames: the data goes to
// path + ".new", the current file moves to path + ".old", and ".new" moves to
// the path. Every step is checked. When a step fails the file at the path is
// still there afterwards (moved back from ".old" when needed), ".new" is
// removed and the reason is returned.
struct NewOldFileWriter
{
    enum class OldCopy
    {
        Keep,   // leave the previous contents as path + ".old"
        Remove, // delete path + ".old" once the new file is in place
    };

    // File-system steps, replaceable so that tests can make one of them fail.
    std::function<bool(const QString& from, const QString& to)> Rename;
    std::function<bool(const QString& path)> Remove;

    NewOldFileWriter();

    // Returns true when `data` is in place at `path`. On failure `error`
    // (when given) names the file and the reason.
    bool Write(const QString& path, const QByteArray& data, OldCopy old, QString* error = nullptr) const;
};
