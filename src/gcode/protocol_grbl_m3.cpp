/*
 * Describes a GRBL flavour whose laser is switched by plain M3 and M5 lines whatever the second
 * argument asks for, and which reports jog commands, continuous XY jogging and the constant-power
 * option as unsupported.
 */
#include "gcode/protocol_grbl_m3.h"

Protocol_GRBL_M3::Protocol_GRBL_M3()
{
    S_Scale = 255;
    ToolStateIsAutomatic = 0;
    laserMode = 0;
}

Protocol_GRBL_M3::~Protocol_GRBL_M3()
{
    StopStreamThread();
}

QString Protocol_GRBL_M3::GetName() { return QStringLiteral("GRBL-M3 (1.1e or earlier)"); }
bool Protocol_GRBL_M3::SupportsConstantPowerOption() { return false; }
bool Protocol_GRBL_M3::SupportsContinuousJogXY() { return false; }
bool Protocol_GRBL_M3::SupportsJogCommand() { return false; }

QByteArray Protocol_GRBL_M3::GetLaserCommand(bool on, bool)
{
    return on ? QByteArrayLiteral("M3\n") : QByteArrayLiteral("M5\n");
}
