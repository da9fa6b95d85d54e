/*
 * Gives the A3 model its name and stops the stream thread before this class's part of the object
 * is gone.
 */
#include "gcode/protocol_tarnix1a3.h"

Protocol_Tarnix1A3::~Protocol_Tarnix1A3()
{
    StopStreamThread();
}

QString Protocol_Tarnix1A3::GetName() { return QStringLiteral("Tarnix 1 A3"); }
