#pragma once

#include <QByteArray>

class QIODevice;

// Writes all of `bytes` to `device`, again and again after a short write,
// until everything is written or a write fails. A file size limit or a disk
// that fills up lets the first write through in part and reports nothing;
// only the next write fails and sets the device's error text to the real
// cause ("File too large", "No space left on device"). False when not every
// byte was written; the device's errorString() then says why.
bool WriteFully(QIODevice& device, const QByteArray& bytes);
