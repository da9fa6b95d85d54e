/*
 * Sets up the Marlin base for SnapMaker machines through two flags, and answers which extras and
 * rotary axes they have. Test fire uses M03 and M05 lines of its own.
 */
#include "gcode/protocol_snapmaker.h"

Protocol_SnapMaker::Protocol_SnapMaker()
{
    snapMakerHeader = true;
    MarlinUseM3 = true;
}

Protocol_SnapMaker::~Protocol_SnapMaker()
{
    StopStreamThread();
}

QString Protocol_SnapMaker::GetName() { return QStringLiteral("SnapMaker"); }
bool Protocol_SnapMaker::SupportsSupportHeight() { return true; }
bool Protocol_SnapMaker::SupportsRotaryAxis(int axis) { return axis == 1 || axis == 4; }
bool Protocol_SnapMaker::IsRotaryAxisInDegrees(int axis) { return axis == 4; }

QByteArray Protocol_SnapMaker::TestFireOn(float power)
{
    QByteArray text("M03 P");
    AppendNumber(power, 1, text);
    text += " S";
    // P carries the percentage and S the same power on the device's scale: with S_Scale 255, a
    // power of 50 gives P 50 and S 127.5.
    AppendNumber(power / 100.0f * S_Scale, 1, text);
    text += '\n';
    return text;
}

QByteArray Protocol_SnapMaker::TestFireOff() { return QByteArrayLiteral("M05\n"); }
