#include "gcode/protocol_grbl_lpc.h"

Protocol_GRBL_LPC::Protocol_GRBL_LPC()
{
    TargetBufferSize = 512;
    OmitLeadingZero = true;
    ModalMotionWords = true;
}

Protocol_GRBL_LPC::~Protocol_GRBL_LPC()
{
    StopStreamThread();
}

QString Protocol_GRBL_LPC::GetName() { return QStringLiteral("GRBL-LPC"); }
bool Protocol_GRBL_LPC::SupportsBaudRate() { return false; }
bool Protocol_GRBL_LPC::FindsPortAutomatically() { return true; }
bool Protocol_GRBL_LPC::SupportsConstantPowerOption() { return false; }

// The port speed of these boards is not the user's to set.
int Protocol_GRBL_LPC::GetBaudRate() { return 0; }
void Protocol_GRBL_LPC::SetBaudRate(int) {}
