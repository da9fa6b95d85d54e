#pragma once

#include "gcode/protocol_gcode_thread.h"

// The streaming thread of the Marlin family: position lines of "M114".
class Protocol_GCode_Thread_Marlin : public Protocol_GCode_Thread
{
    Q_OBJECT
public:
    using Protocol_GCode_Thread::Protocol_GCode_Thread;

    void HandleStatusReport(const QByteArray& line) override;
};
