#include "foundation/writefully.h"

#include <QIODevice>

bool WriteFully(QIODevice& device, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = device.write(data, left);
        // Nothing written at all: the device's error names the cause. (A
        // write that takes no byte and reports no error would loop for
        // ever; it counts as a failure too.)
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}
