#pragma once

#include "gcode/protocol_gcode_thread.h"

// The streaming thread of Smoothieware: its status reports, and "fire "
// lines that the controller never answers.
class Protocol_GCode_Thread_Smoothie : public Protocol_GCode_Thread
{
    Q_OBJECT
public:
    using Protocol_GCode_Thread::Protocol_GCode_Thread;

    void HandleStatusReport(const QByteArray& line) override;
    bool FireCommandsUnacknowledged() override;
};
