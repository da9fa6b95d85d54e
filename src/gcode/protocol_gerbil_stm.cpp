#include "gcode/protocol_gerbil_stm.h"

Protocol_Gerbil_STM::Protocol_Gerbil_STM()
{
    TargetBufferSize = 250;
}

Protocol_Gerbil_STM::~Protocol_Gerbil_STM()
{
    StopStreamThread();
}

QString Protocol_Gerbil_STM::GetName() { return QStringLiteral("Gerbil-STM"); }
bool Protocol_Gerbil_STM::SupportsBaudRate() { return false; }
bool Protocol_Gerbil_STM::FindsPortAutomatically() { return true; }
bool Protocol_Gerbil_STM::SupportsConstantPowerOption() { return false; }
bool Protocol_Gerbil_STM::DwellIsMilliseconds() { return true; }
