#pragma once

#include "gcode/protocol.h"

#include <QByteArray>
#include <QString>

#include <memory>

class Protocol_GCode_Thread;

// What every G-code protocol shares: the settings read from the device
// profile, the state of the job writer, the output axes and the streaming
// thread that alone talks to the connection once the protocol is started.
//
// The fields are public because the streaming thread, the job writer and the
// command builders of the family all read them; the thread writes only the
// controller identification and the head position.
//
// A class that can own a running streaming thread calls StopStreamThread() in
// its own destructor, so that the thread never runs against an object whose
// derived part is already gone.
class Protocol_GCode_Base : public Protocol
{
    Q_OBJECT
public:
    Protocol_GCode_Base();
    ~Protocol_GCode_Base() override;

    bool GetTCPPort(quint16& port) override;
    void ConfigureConnection(Connection* connection) override;
    bool IsGCode() override;
    void SetOutputAxes(bool swapXY, bool negativeWorkspace) override;
    bool FindsPortAutomatically() override;
    bool SupportsUserOrigin() override;
    bool SupportsGotoOrigin() override;
    bool SupportsFinishPosition() override;
    bool SupportsZAxis() override;
    bool SupportsAJog() override;
    bool SupportsMaterialHeight() override;
    bool SupportsConsole() override;
    bool SupportsOverscan() override;
    bool IsConnected() override;
    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;

    // Whether the controller takes GRBL "$J=" jog commands.
    virtual bool SupportsJogCommand();

    // Sets the stop flag of a running streaming thread and waits for it to
    // end; returns at once without one. Safe to call more than once.
    void StopStreamThread();
    Protocol_GCode_Thread* GetStreamThread() const { return streamThread.get(); }

    static constexpr int kThreadStopWaitMs = 1000;

    // ---- identification and output axes -------------------------------------
    QString controllerId;                       // written by the streaming thread
    char axisLetters[5] = {'X', 'Y', 'Z', 'A', 'B'};  // by rotary axis index
    bool clustering = false;
    bool swapXY = false;
    bool negativeWorkspace = false;
    char firstAxisLetter = 'X';
    char secondAxisLetter = 'Y';
    float axisSign = 1.0f;
    int coordDecimals = 3;
    int powerDecimals = 1;

    // ---- settings of the family ------------------------------------------------
    int ToolStateIsAutomatic = 1;
    quint8 laserSelect = 0;
    float S_Scale = 1.0f;
    bool homeOnStartup = false;
    bool bareLineFeedKeepAlive = false;
    bool EnableUserFinish = true;
    bool OmitLeadingZero = false;
    bool ModalMotionWords = false;
    bool SkipWhiteFlag = false;
    bool UseG0ForOverscan = false;
    bool skipWhiteAtZeroSpeed = false;          // SkipWhiteFlag with SkipWhiteSpeed 0
    bool OptimizeZ = false;
    bool EnableGrblJCommand = false;
    bool snapMakerHeader = false;
    bool ForceSValueOutput = false;
    float SkipWhiteSpeed = 0;                   // mm/s
    bool NegativeZ = false;
    float UserOriginX = 0;
    float UserOriginY = 0;
    float UserFinishX = 0;
    float UserFinishY = 0;
    bool synchronousTransfer = false;           // "TransferMode" not 0
    int baudRate = 115200;
    int TargetBufferSize = 128;
    bool relativeCoordinates = false;
    bool RelativeZOnly = true;

    // ---- job writer and head state ---------------------------------------------
    float currentSpeed = 0;
    float currentPower = 0;
    float headX = 0;
    float headY = 0;
    float headZ = 0;
    float headA = 0;
    float outputOriginX = 0;
    float outputOriginY = 0;
    float outputOriginZ = 0;
    int motionState = 0;
    bool rotaryOn = false;
    char rotaryLetter = 'Y';
    float rotaryScale = 1.0f;
    float circumference = 100;

protected:
    // Takes a freshly made thread; a running one is stopped first.
    void SetStreamThread(std::unique_ptr<Protocol_GCode_Thread> thread);

private:
    std::unique_ptr<Protocol_GCode_Thread> streamThread;
};
