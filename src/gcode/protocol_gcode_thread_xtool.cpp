/*
 * Turns xTool status lines into the owner's head position and reports machine errors in the words
 * of the GRBL thread. Parsing itself is left to ReadXToolStatusPosition.
 */
#include "gcode/protocol_gcode_thread_xtool.h"

#include "gcode/protocol_gcode_base.h"
#include "gcode/protocol_gcode_thread_grbl.h"
#include "gcode/xtoolstatusline.h"

Protocol_GCode_Thread_XTool::Protocol_GCode_Thread_XTool(Protocol_GCode_Base* owner)
    : Protocol_GCode_Thread(owner)
{
    xTool = true;
}

bool Protocol_GCode_Thread_XTool::ParsePosition(const QByteArray& line, float out[4])
{
    return ReadXToolStatusPosition(line, out);
}

void Protocol_GCode_Thread_XTool::HandleStatusReport(const QByteArray& line)
{
    // Starts from the present head position, because the parser fills in just the axes the line
    // gives; the others are stored back unchanged.
    float position[4] = {owner->headX.load(), owner->headY.load(), owner->headZ.load(), owner->headA.load()};
    if (!ParsePosition(line, position))
        return;
    owner->headX = position[0];
    owner->headY = position[1];
    owner->headZ = position[2];
    owner->headA = position[3];
}

void Protocol_GCode_Thread_XTool::ExplainError(const QByteArray& line)
{
    // A line without an explanation reports nothing.
    const QString text = Protocol_GCode_Thread_Grbl::Explanation(line);
    if (!text.isEmpty())
        Report(text, 1);
}

bool Protocol_GCode_Thread_XTool::FireCommandsUnacknowledged() { return false; }
