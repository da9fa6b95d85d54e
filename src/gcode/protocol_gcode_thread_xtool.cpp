#include "gcode/protocol_gcode_thread_xtool.h"

#include "gcode/protocol_gcode_base.h"
#include "gcode/protocol_gcode_thread_grbl.h"

#include <QList>
#include <QLocale>

Protocol_GCode_Thread_XTool::Protocol_GCode_Thread_XTool(Protocol_GCode_Base* owner)
    : Protocol_GCode_Thread(owner)
{
    xTool = true;
}

bool Protocol_GCode_Thread_XTool::ParsePosition(const QByteArray& raw, float out[4])
{
    QByteArray line = raw;
    if (line.startsWith('<'))
        line.remove(0, 1);
    if (line.endsWith('>'))
        line.chop(1);

    QList<QByteArray> parts;
    if (!line.contains('|')) {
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
            if (ok)
                out[i] = number;
        }
        return true;
    }
    return false;
}

void Protocol_GCode_Thread_XTool::HandleStatusReport(const QByteArray& line)
{
    float position[4] = {owner->headX.load(), owner->headY.load(), owner->headZ.load(), owner->headA.load()};
    if (!ParsePosition(line, position))
        return;
    owner->headX = position[0];
    owner->headY = position[1];
    owner->headZ = position[2];
    owner->headA = position[3];
}

void Protocol_GCode_Thread_XTool::ExplainError(const QByteArray& line)
{
    const QString text = Protocol_GCode_Thread_Grbl::Explanation(line);
    if (!text.isEmpty())
        Report(text, 1);
}

bool Protocol_GCode_Thread_XTool::FireCommandsUnacknowledged() { return false; }
