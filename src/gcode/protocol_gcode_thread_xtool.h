#pragma once

#include "gcode/protocol_gcode_thread.h"

// The streaming thread of xTool machines: its xTool flag makes it greet with
// "M116" and follow the machine's "ok:WORKING_ONLINE" / "ok:IDLE" state; the
// status line carries the head position after "mpos:" or "wpos:".
class Protocol_GCode_Thread_XTool : public Protocol_GCode_Thread
{
    Q_OBJECT
public:
    explicit Protocol_GCode_Thread_XTool(Protocol_GCode_Base* owner);

    void HandleStatusReport(const QByteArray& line) override;
    void ExplainError(const QByteArray& line) override;
    bool FireCommandsUnacknowledged() override;

    // The head position of one status line into x, y, z, a (each only when
    // given and a number); false when the line names no position.
    static bool ParsePosition(const QByteArray& line, float out[4]);
};
