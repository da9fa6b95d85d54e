#pragma once

#include "gcode/protocol_gcode_thread.h"

#include <QMutex>
#include <QString>

// The streaming thread of the Tarnix Pro: its status line carries, beside
// the position, the laser temperature, the machine state, the machine type
// and a card flag. "fire " lines are never answered.
class Protocol_GCode_Thread_Tarnix3 : public Protocol_GCode_Thread
{
    Q_OBJECT
public:
    using Protocol_GCode_Thread::Protocol_GCode_Thread;

    void HandleStatusReport(const QByteArray& line) override;
    bool FireCommandsUnacknowledged() override;

    // The last values received; parts that did not read keep the previous.
    QString Mtyp() const;
    QString Msta() const;
    std::atomic<float> Ltmp{0.0f};
    std::atomic<int> Ssdf{0};

private:
    mutable QMutex textMutex;
    QString mtyp;   // guarded by textMutex
    QString msta;   // guarded by textMutex
};
