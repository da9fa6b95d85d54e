#include "gcode/protocol_cancam.h"

Protocol_CanCam::Protocol_CanCam()
{
    TargetBufferSize = 127;
    S_Scale = 1.0f;
    ToolStateIsAutomatic = 0;
}

Protocol_CanCam::~Protocol_CanCam()
{
    StopStreamThread();
}

QString Protocol_CanCam::GetName() { return QStringLiteral("CanCam"); }
bool Protocol_CanCam::SupportsBaudRate() { return true; }
bool Protocol_CanCam::SupportsFocusZ() { return false; }
bool Protocol_CanCam::UsesPowerScale() { return true; }
