/*
 * Expresses laser power as M67 lines on analogue output 0, with Q carrying a fraction instead of a
 * spindle value, and recognises the same lines when power has to be restored.
 */
#include "gcode/protocol_linuxcnc.h"

Protocol_LinuxCNC::Protocol_LinuxCNC()
{
    S_Scale = 1.0f;
}

Protocol_LinuxCNC::~Protocol_LinuxCNC()
{
    StopStreamThread();
}

QString Protocol_LinuxCNC::GetName() { return QStringLiteral("LinuxCNC"); }
bool Protocol_LinuxCNC::AllowComms() { return false; }
bool Protocol_LinuxCNC::SupportsGotoOrigin() { return false; }

QByteArray Protocol_LinuxCNC::GetLaserCommand(bool on, bool)
{
    return on ? QByteArray() : QByteArrayLiteral("M67 E0 Q0\n");
}

QByteArray Protocol_LinuxCNC::PowerRestoreText(const QByteArray& line)
{
    if (!line.startsWith("M67 E0 Q"))
        return QByteArray();
    return line.endsWith('\n') ? line : line + '\n';
}

QByteArray Protocol_LinuxCNC::TestFireOn(float power)
{
    QByteArray text("M67 E0 Q");
    // With the scale at 1, a power of 50 percent gives 50 / 100 * 1 = 0.5.
    AppendNumber(power / 100.0f * S_Scale, 1, text);
    text += '\n';
    return text;
}

QByteArray Protocol_LinuxCNC::TestFireOff() { return QByteArrayLiteral("M67 E0 Q0\n"); }
