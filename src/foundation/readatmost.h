#pragma once

#include <QByteArray>

class QIODevice;

// Reads from `device` until its end, a read error or `maxBytes` bytes,
// whichever comes first, and returns what was read (a sequential device:
// until it has nothing more at the moment). Readers of outside files
// pass their size limit plus one byte, to tell a file that is too large (also
// one that grows while it is read) from one that just fits.
//
// QIODevice::read(maxSize) sets aside the whole limit before it reads a byte:
// half a gigabyte for an 8 KB picture. This grows the buffer only as data
// comes: a regular file is read in one piece of its size and one byte more.
// After a short read the device's error() tells an error from the end.
QByteArray ReadAtMost(QIODevice& device, qint64 maxBytes);
