#include "gcode/protocol_snapmaker.h"

// The SnapMaker's air pump hangs on the first fan output.
QByteArray Protocol_SnapMaker::GetAirAssistCommand(bool on, const CutSetting*)
{
    return on ? QByteArrayLiteral("M106 P0 S255\n") : QByteArrayLiteral("M107\n");
}
