#pragma once

#include <QString>
#include <QtGlobal>

// The progress of writing a machine file, which goes out in 256 KiB chunks:
// the bar counts whole chunks, the label whole MiB.
namespace MachineFileProgress {

constexpr qint64 kChunkBytes = 262144;

// The bar's maximum for a file of `size` bytes (whole chunks).
int Steps(qint64 size);
// The bar's value after `written` bytes.
int Step(qint64 written);
// "Writing <written MiB> of <size MiB> Mb...", both rounded down.
QString Label(qint64 written, qint64 size);

} // namespace MachineFileProgress
