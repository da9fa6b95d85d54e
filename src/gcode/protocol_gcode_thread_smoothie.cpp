/*
 * Takes the head position out of a "<...>" status report, with its fields split by "|" or all
 * separated by commas, and stores it in the owner. The first position field found decides, machine
 * or work, and nothing after it is looked at.
 */
#include "gcode/protocol_gcode_thread_smoothie.h"

#include "gcode/protocol_gcode_base.h"

#include <QLocale>
#include <QStringList>

void Protocol_GCode_Thread_Smoothie::HandleStatusReport(const QByteArray& line)
{
    QString text = QString::fromLatin1(line);
    if (text.startsWith(QLatin1Char('<')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('>')))
        text.chop(1);
    QStringList items;
    if (text.contains(QLatin1Char('|'))) {
        items = text.split(QLatin1Char('|'));
    } else {
        // Without bars the item runs to the end of the report: "MPos:1,2,3,WPos:4,5,6" splits into
        // 1, 2, 3 and "WPos:4", which does not read as a number, so headA stays as it was.
        int at = text.indexOf(QLatin1String("mpos:"), 0, Qt::CaseInsensitive);
        if (at < 0)
            at = text.indexOf(QLatin1String("wpos:"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            items << text.mid(at);
    }
    for (const QString& item : items) {
        if (!item.startsWith(QLatin1String("mpos:"), Qt::CaseInsensitive)
            && !item.startsWith(QLatin1String("wpos:"), Qt::CaseInsensitive))
            continue;
        const QStringList parts = item.mid(5).split(QLatin1Char(','));
        if (parts.size() < 2)
            return;
        // Each value that reads is taken; the others keep their axis.
        for (int i = 0; i < parts.size() && i < 4; ++i) {
            QString part = parts[i];
            if (part.startsWith(QLatin1Char(',')))
                part.remove(0, 1);
            else if (part.endsWith(QLatin1Char('>')))
                part.chop(1);
            bool ok = false;
            const float value = QLocale::c().toFloat(part, &ok);
            if (!ok)
                continue;
            switch (i) {
            case 0:
                (owner->swapXY ? owner->headY : owner->headX) = value * owner->positionScale;
                break;
            case 1:
                (owner->swapXY ? owner->headX : owner->headY) = value * owner->positionScale;
                break;
            case 2:
                owner->headZ = value;
                break;
            default:
                owner->headA = value;
                break;
            }
        }
        return;
    }
}

// Makes StreamBuffered leave "fire " lines out of the in-flight count; counted, they would hold
// buffer room for an answer that never comes, and the stream would not drain.
bool Protocol_GCode_Thread_Smoothie::FireCommandsUnacknowledged() { return true; }
