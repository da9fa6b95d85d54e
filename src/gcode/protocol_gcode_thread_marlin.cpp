/*
 * Reads a position line word by word and writes the axis values it finds straight into the owner's
 * head position.
 */
#include "gcode/protocol_gcode_thread_marlin.h"

#include "gcode/protocol_gcode_base.h"

#include <QLocale>

// "X:10.00 Y:20.00 Z:0.00 E:0.00 Count X:800 ...": the stepper counts after
// "Count" (or the extruder word) are not positions.
void Protocol_GCode_Thread_Marlin::HandleStatusReport(const QByteArray& line)
{
    const QList<QByteArray> words = line.split(' ');
    for (const QByteArray& word : words) {
        if (word.isEmpty())
            continue;
        // Stops here because the counts reuse the axis letters: reading on, "X:800" would
        // overwrite the 10.00 already stored.
        if (word.size() == 5 && word.toUpper() == "COUNT")
            return;
        const char axis = word[0];
        if (axis == 'E')
            return;
        if (axis != 'A' && axis != 'X' && axis != 'Y' && axis != 'Z')
            continue;
        bool ok = false;
        // Skips the letter and the colon, so "X:10.00" reads as 10; a bare "X:" fails to read and
        // the axis keeps its last value.
        const float value = QLocale::c().toFloat(QString::fromLatin1(word.mid(2)), &ok);
        if (!ok)
            continue;
        switch (axis) {
        case 'A':
            owner->headA = value;
            break;
        case 'X':
            (owner->swapXY ? owner->headY : owner->headX) = value * owner->positionScale;
            break;
        case 'Y':
            (owner->swapXY ? owner->headX : owner->headY) = value * owner->positionScale;
            break;
        default:
            owner->headZ = value;
            break;
        }
    }
}
