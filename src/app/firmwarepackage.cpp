#include "app/firmwarepackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool FwReadWhole(const QString& path, QByteArray& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A device or a pipe has no size to check: read one byte past the cap at
    // most, so an endless source cannot fill the memory.
    if (!file.isSequential() && file.size() > FirmwarePackage::kMaxFileBytes)
        return false;
    out = file.read(FirmwarePackage::kMaxFileBytes + 1);
    return out.size() <= FirmwarePackage::kMaxFileBytes && file.error() == QFileDevice::NoError;
}

} // namespace

bool FirmwarePackage::Read(const QString& imagePath, bool withSideFiles, QString* failedPath)
{
    *this = FirmwarePackage();
    const auto fail = [failedPath](const QString& path) {
        if (failedPath)
            *failedPath = path;
        return false;
    };
    if (!FwReadWhole(imagePath, image))
        return fail(imagePath);
    if (!withSideFiles)
        return true;
    const QDir folder = QFileInfo(imagePath).absoluteDir();
    const struct {
        const char* name;
        QByteArray* into;
    } sides[] = {{"on_boot.gcode", &bootFile}, {"config", &config}};
    for (const auto& side : sides) {
        const QString path = folder.filePath(QLatin1String(side.name));
        if (!QFileInfo::exists(path))
            continue;
        if (!FwReadWhole(path, *side.into))
            return fail(path);
        sideFiles << path;
    }
    return true;
}
