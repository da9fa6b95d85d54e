/*
 * Pulls the head position out of a status line, whether its fields are separated by bars or run
 * together with commas. The first position field found decides the result, and values that do not
 * parse leave the caller's array alone.
 */
#include "gcode/xtoolstatusline.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <cmath>

bool ReadXToolStatusPosition(const QByteArray& raw, float out[4])
{
    QByteArray line = raw;
    if (line.startsWith('<'))
        line.remove(0, 1);
    if (line.endsWith('>'))
        line.chop(1);

    QList<QByteArray> parts;
    if (!line.contains('|')) {
        // Without bars, everything from the label on becomes one part. In "MPos:1,2,0,WPos:4,5,0"
        // the fourth value is "WPos:4", which is no number, so out[3] keeps its value.
        const QByteArray lower = line.toLower();
        int at = lower.indexOf("mpos:");
        if (at < 0)
            at = lower.indexOf("wpos:");
        if (at < 0)
            return false;
        parts << line.mid(at);
    } else {
        parts = line.split('|');
    }
    for (const QByteArray& part : parts) {
        const QByteArray head = part.left(5).toLower();
        if (head != "mpos:" && head != "wpos:")
            continue;
        const QList<QByteArray> values = part.mid(5).split(',');
        if (values.size() < 2)
            return true;
        for (int i = 0; i < values.size() && i < 4; ++i) {
            QByteArray value = values[i];
            if (value.startsWith(','))
                value.remove(0, 1);
            else if (value.endsWith('>'))
                value.chop(1);
            bool ok = false;
            const float number = QLocale::c().toFloat(QString::fromLatin1(value), &ok);
            if (ok && std::isfinite(number))
                out[i] = number;
        }
        return true;
    }
    return false;
}
