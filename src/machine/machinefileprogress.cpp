/*
 * Converts byte counts with truncating integer division, so a 300000-byte file has one step,
 * reached once 262144 bytes are written.
 */
#include "machine/machinefileprogress.h"

#include <QCoreApplication>

namespace MachineFileProgress {

int Steps(qint64 size) { return int(size / kChunkBytes); }

int Step(qint64 written) { return int(written / kChunkBytes); }

QString Label(qint64 written, qint64 size)
{
    return QCoreApplication::translate("MainWindow", "Writing %1 of %2 Mb...")
        .arg(written / 1048576)
        .arg(size / 1048576);
}

} // namespace MachineFileProgress
