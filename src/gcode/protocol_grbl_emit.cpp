#include "gcode/protocol_grbl.h"

// With the layer forcing constant power the laser runs in M3 mode.
QByteArray Protocol_GRBL::GetLaserModeWord()
{
    return laserSelect ? QByteArrayLiteral("M3") : QByteArrayLiteral("M4");
}

QByteArray Protocol_GRBL::GetAirAssistCommand(bool on, const CutSetting*)
{
    return CoolantAirAssistCommand(on);
}
