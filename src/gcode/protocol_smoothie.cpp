#include "gcode/protocol_smoothie.h"

Protocol_Smoothie::Protocol_Smoothie()
{
    TargetBufferSize = 248;
    S_Scale = 1.0f;
    powerDecimals = 3;
}

Protocol_Smoothie::~Protocol_Smoothie()
{
    StopStreamThread();
}

// Smoothieware takes power as a fraction whatever the device says.
void Protocol_Smoothie::LoadSettings()
{
    Protocol_GCode::LoadSettings();
    S_Scale = 1.0f;
}

QString Protocol_Smoothie::GetName() { return QStringLiteral("Smoothieware"); }
bool Protocol_Smoothie::FindsPortAutomatically() { return true; }
bool Protocol_Smoothie::SupportsClustering() { return true; }
bool Protocol_Smoothie::SupportsCutThrough() { return true; }
bool Protocol_Smoothie::HidesFastPausing() { return false; }
bool Protocol_Smoothie::SupportsTestFire() { return true; }
bool Protocol_Smoothie::DwellIsMilliseconds() { return false; }
