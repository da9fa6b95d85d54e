#pragma once

#include "gcode/protocol_gcode_base.h"

#include <memory>

// The classic G-code protocol that the firmware flavours derive from: it
// reads the family's device settings, names the G-code file type and starts
// the flavour's streaming thread. Each flavour sets its name, controller
// figures and capability answers.
class Protocol_GCode : public Protocol_GCode_Base
{
    Q_OBJECT
public:
    Protocol_GCode();
    ~Protocol_GCode() override;

    void LoadSettings() override;
    bool Start() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    bool SupportsContinuousFrame() override;
    bool Home() override;
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool JogX(float distance, float speed, float power, bool absolute) override;
    bool JogY(float distance, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;
    QByteArray GetHomeCommand() override;

    // The status query whose reply carries the head position.
    virtual QByteArray GetPositionQueryCommand();
    // Whether a job ends with the program-end word.
    virtual bool EndsWithProgramEnd();
    // Whether dwell times are written in milliseconds (else seconds).
    virtual bool DwellIsMilliseconds();

    int maxClusterSize = 8;
    double currentX = 0;
    double currentY = 0;
    double currentZ = 100;
    float lastSpeed = 1.0f;
    float lastPower = -1.0f;

protected:
    // A new streaming thread of the flavour, owned by the caller; null while
    // the flavour has none, and Start then fails.
    virtual std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread();
};
