#pragma once

#include "gcode/protocol_gcode_thread.h"

// The streaming thread of the GRBL family: GRBL status reports and the
// explanations of GRBL error and alarm codes.
class Protocol_GCode_Thread_Grbl : public Protocol_GCode_Thread
{
    Q_OBJECT
public:
    using Protocol_GCode_Thread::Protocol_GCode_Thread;

    void HandleStatusReport(const QByteArray& line) override;
    void ExplainError(const QByteArray& line) override;

    // "Label:a,b,c[,d]" into out (at most four values); false when fewer than
    // two values are given or one does not read (those before it stay stored).
    static bool ParseAxisValues(const QString& item, float out[4]);
    // The explanation of "error:n" or "ALARM:n"; empty when there is none.
    static QString Explanation(const QByteArray& line);
};
