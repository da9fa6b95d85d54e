#include "gcode/protocol_smoothie.h"

// Smoothieware fires a timed pulse as a tiny Z move up and back whose feed
// makes it last the pulse time; the laser burns while the axis moves.
void Protocol_Smoothie::EmitPulse(float power, float durationMs, QByteArray& out)
{
    const float distance = pulseZDistance;
    float feed = durationMs > 0.0f ? distance / (durationMs / 1000.0f * 0.5f) * 60.0f : 0.0f;
    if (unitMode == 4 || unitMode == 5)
        feed /= 25.4f;
    else
        feed *= lengthFactor;

    out += "G91\n";
    for (const char* direction : {"G1 Z", "G1 Z-"}) {
        out += direction;
        AppendNumber(distance, 2, out);
        out += " F";
        AppendNumber(feed, 2, out);
        out += " S";
        AppendPower(power, out);
        out += '\n';
    }
    out += "G1 S0\nG0\n";
    if (!relativeCoordinates)
        out += "G90\n";
    if (unitMode >= 2)
        out += "G20 ";
    motionState = 0;
    lastPower = 0.0f;
    lastSpeed = -1.0f;
}

QByteArray Protocol_Smoothie::GetAirAssistCommand(bool on, const CutSetting*)
{
    return on ? QByteArrayLiteral("M106\n") : QByteArrayLiteral("M107\n");
}
