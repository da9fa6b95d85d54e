#include "document/io/projectsaver.h"

#include <QFileInfo>
#include <QSaveFile>

#include "document/document.h"
#include "foundation/bufferedwritedevice.h"
#include "foundation/regularfile.h"

namespace {
// Passes every write on to the file and reports the running total.
class ReportingDevice : public QIODevice
{
public:
    ReportingDevice(QIODevice& target, const std::function<void(qint64)>& report)
        : target_(target), report_(report)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 n = target_.write(data, size);
        if (n < 0) {
            setErrorString(target_.errorString());
            return n;
        }
        total_ += n;
        report_(total_);
        return n;
    }

private:
    QIODevice& target_;
    const std::function<void(qint64)>& report_;
    qint64 total_ = 0;
};
} // namespace

ProjectSaver::ProjectSaver()
    : Commit([](QSaveFile& file) { return file.commit(); })
{
}

qint32 ProjectSaver::FormatVersionFor(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("kstx2"), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

bool ProjectSaver::Save(Document& doc, const QString& path, qint32 formatVersion, const QString& deviceName,
                        QString* error) const
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Could not save %1: %2").arg(path, reason);
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file name"));
    if (doc.NestingDepth() > doc.readLimits.maxDepth)
        return fail(QStringLiteral("shapes are nested more than %1 deep; such a file could not be opened")
                        .arg(doc.readLimits.maxDepth));

    QSaveFile file(path);
    // Unbuffered: a full disk or a size limit fails a write itself, with
    // the system's reason, rather than a later flush. The document goes
    // through a buffer of fixed size, not into memory whole: the first
    // touch of every page of a buffer as large as the file costs about as
    // much as writing it. A write that fails half way leaves no trace, since
    // the temporary file is dropped.
    QString reason;
    if (!RegularFile::OpenForSaving(file, reason, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(reason);
    ReportingDevice reporting(file, Written);
    BufferedWriteDevice out(Written ? static_cast<QIODevice&>(reporting) : static_cast<QIODevice&>(file));
    const bool written = doc.WriteProject(&out, formatVersion, deviceName) && out.Flush();
    if (!written) {
        file.cancelWriting();
        if (out.Failed())
            return fail(out.errorString());
        return fail(QStringLiteral("the project could not be written"));
    }
    // The target may have been replaced by something else meanwhile.
    if (!RegularFile::Commit(file, reason, Commit))
        return fail(reason);
    return true;
}
