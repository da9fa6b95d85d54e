#pragma once

#include <QString>
#include <functional>

class Document;
class QSaveFile;

// Saves a project to a path so that the previous file survives every
// failure: the document is written in full first, then into a temporary
// file beside the target that replaces it only when every byte was written
// and the replacement was committed. A path that names anything but a
// regular file (a device, a FIFO, a folder) is refused before anything is
// written: renaming over a device node would replace the node itself.
class ProjectSaver
{
public:
    ProjectSaver();

    // The last step, replaceable so that tests can make it fail: commits the
    // temporary file over the target; false leaves the target as it was.
    std::function<bool(QSaveFile& file)> Commit;

    // Told the bytes passed to the temporary file so far, after each block;
    // empty by default. Tests use it to stop a writer half way.
    std::function<void(qint64 bytesWritten)> Written;

    // True when the project is in place at `path`. On failure `error` (when
    // given) names the file and the reason.
    bool Save(Document& doc, const QString& path, qint32 formatVersion, const QString& deviceName,
              QString* error = nullptr) const;

    // The format a path's extension asks for: 1 for ".kstx2" (letter case
    // ignored), 0 otherwise.
    static qint32 FormatVersionFor(const QString& path);
};
