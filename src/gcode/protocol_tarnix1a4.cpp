/*
 * Gives the A4 model its name and stops the stream thread before this class's part of the object
 * is gone.
 */
#include "gcode/protocol_tarnix1a4.h"

Protocol_Tarnix1A4::~Protocol_Tarnix1A4()
{
    StopStreamThread();
}

QString Protocol_Tarnix1A4::GetName() { return QStringLiteral("Tarnix 1 A4"); }
