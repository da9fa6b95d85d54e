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
