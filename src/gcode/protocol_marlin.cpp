#include "gcode/protocol_marlin.h"

#include "devicecore/deviceprofile.h"

Protocol_Marlin::Protocol_Marlin()
{
    baudRate = 250000;
    TargetBufferSize = 127;
    S_Scale = 255;
    ToolStateIsAutomatic = 1;
    SkipWhiteSpeed = 100;
}

Protocol_Marlin::~Protocol_Marlin()
{
    StopStreamThread();
}

void Protocol_Marlin::LoadSettings()
{
    Protocol_GCode::LoadSettings();
    MarlinToolIndex = 0;
    MarlinUseM3 = false;
    MarlinUseInlinePower = false;
    if (deviceProfile) {
        deviceProfile->GetInt(QStringLiteral("MarlinToolIndex"), MarlinToolIndex);
        deviceProfile->GetBool(QStringLiteral("MarlinUseM3"), MarlinUseM3);
        deviceProfile->GetBool(QStringLiteral("MarlinUseInlinePower"), MarlinUseInlinePower);
    }
    homeOnStartup = false;
}

QString Protocol_Marlin::GetName() { return QStringLiteral("Marlin"); }
bool Protocol_Marlin::HasMachineSettings() { return true; }
bool Protocol_Marlin::SupportsBaudRate() { return true; }
bool Protocol_Marlin::UsesPowerScale() { return true; }
bool Protocol_Marlin::SupportsTestFire() { return true; }
bool Protocol_Marlin::EndsWithProgramEnd() { return false; }
