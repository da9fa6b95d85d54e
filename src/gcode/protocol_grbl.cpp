#include "gcode/protocol_grbl.h"

Protocol_GRBL::Protocol_GRBL()
{
    baudRate = 115200;
    TargetBufferSize = 127;
    S_Scale = 1000;
    ToolStateIsAutomatic = 1;
}

Protocol_GRBL::~Protocol_GRBL()
{
    StopStreamThread();
}

QString Protocol_GRBL::GetName() { return QStringLiteral("GRBL"); }
bool Protocol_GRBL::IsGrbl() { return true; }
bool Protocol_GRBL::HasMachineSettings() { return true; }
bool Protocol_GRBL::CanFillSimulatorSettings() { return true; }

// The figures come from the controller's own settings, which are read over
// the streaming thread; without them nothing is filled.
bool Protocol_GRBL::FillSimulatorSettings(SimulatorSettings&) { return false; }

bool Protocol_GRBL::SupportsBaudRate() { return true; }
bool Protocol_GRBL::SupportsClustering() { return true; }
bool Protocol_GRBL::SupportsFocusZ() { return false; }
bool Protocol_GRBL::SupportsConstantPowerOption() { return true; }
bool Protocol_GRBL::SupportsCutThrough() { return true; }
bool Protocol_GRBL::UsesPowerScale() { return true; }
bool Protocol_GRBL::SupportsTestFire() { return true; }
bool Protocol_GRBL::SupportsContinuousJogXY() { return true; }
bool Protocol_GRBL::SupportsJogCommand() { return true; }
bool Protocol_GRBL::DwellIsMilliseconds() { return false; }
