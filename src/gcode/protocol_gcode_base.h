#pragma once

#include "controller/protocol.h"
#include "foundation/clock.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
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
    bool SupportsStartEndPause() override;
    bool SupportsGrblJogCommand() override;
    bool SupportsDTR() override { return true; }
    bool SupportsFastWhitespaceScan() override { return true; }
    bool SupportsG0Overscan() override { return true; }
    bool IsConnected() override;
    // The depth the controller reported in its build information, else 15
    // for the GRBL family (GRBL 1.1's planner) and none for the others.
    int GetPlannerBlocks() override;
    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;

    // ---- job control: UI thread only; the streaming thread does the talking --
    bool SendRawCommand(const QByteArray& command, bool wait) override;
    bool IsJobRunning() override;
    float GetJobProgress() override;
    float GetElapsedSeconds() override;
    float GetRemainingSeconds() override;
    bool IsPaused() override;
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    void SetJobTimeEstimate(float seconds) override;

    // A command whose reply lines are wanted: the capture is started, the
    // command sent through SendRawCommand without waiting, and the reply
    // collected until the controller's "ok" or error, or until
    // kCaptureWaitMs pass. `reply` gets what was captured in every case.
    enum class CaptureResult { Answered, NotSent, TimedOut, Overflowed, NoThread };
    CaptureResult CaptureReply(const QByteArray& command, QByteArray& reply);
    static constexpr int kCaptureWaitMs = 3000;
    static constexpr int kCapturePollMs = 20;
    // Waits up to `ms` for the answer to a single command still out (not
    // for a streamed job).
    void WaitForCommandAnswer(int ms);
    static constexpr int kCommandAnswerWaitMs = 1000;
    // The log text of a capture that failed; empty for an answered one.
    static QString CaptureProblem(CaptureResult result);

    // Hands one command to the streaming thread; with `wait`, the reply's
    // outcome, or false once a second passes without any progress.
    // Virtual so that a test can record what would reach the controller.
    virtual bool SendCommand(const QByteArray& command, bool wait);
    // The program's own question where the head is, waited for: its answer
    // (a status or position report, and the "ok" after it) moves the head
    // and is not shown in the console.
    bool AskHeadPosition(const QByteArray& query);
    // Streams a console text one line per reply, whatever the transfer mode.
    bool StreamSynchronously(const QByteArray& text);

    // Whether the controller takes GRBL "$J=" jog commands.
    virtual bool SupportsJogCommand();
    // GRBL jogs, kept inside the work area (X/Y) and handed over as a manual
    // move; false while busy or not connected.
    bool SendJogMove(float x, float y, float speed, bool absolute);
    bool SendJogZA(float z, float a, float speed, bool absolute);
    // "ZProbeOffset" of the device; 0 without a profile or a number.
    float GetZProbeOffset();
    // The flavour's focus-probe text; empty where the controller has none.
    virtual QByteArray GetFocusProbeCommand();

    // A "$J=" jog towards the work-area edge ('X' or 'Y'; direction >= 0
    // towards Width or Height, else towards 0) that runs until stopped.
    // True once sent, whatever the controller answered.
    bool StartContinuousJog(char axis, int direction, float speed) override;
    // Cancels a running continuous jog (0x85); a second stop sends nothing.
    bool StopContinuousJog(char axis, int direction) override;
    // The stored user origin, kept in the device as "UserOriginX/Y".
    bool GetUserOrigin(float& x, float& y) override;
    bool ClearUserOrigin() override;

    // The rotary set-up kept in the device profile; false without one.
    bool GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter) override;
    bool SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter) override;
    bool IsRotaryEnabled(bool& enabled) override;
    bool SetRotaryEnabled(bool enabled) override;

    // ---- job text of the flavour ----------------------------------------------
    // "M3" or "M4" without a line feed; empty here.
    virtual QByteArray GetLaserModeWord();
    // Air assist on or off for a layer (null: none); empty here.
    virtual QByteArray GetAirAssistCommand(bool on, const CutSetting* layer);
    // The end-of-job return for an origin mode; empty here.
    virtual QByteArray GetReturnCommand(int originMode);
    // Appends the G-code text of a number with at most `decimals` places
    // (no trailing zeros, no locale) and answers the value as written.
    float AppendNumber(float value, int decimals, QByteArray& out) const;
    // ---- command texts of the flavour (empty: nothing is sent) -------------
    virtual QByteArray GetHomeCommand();
    virtual QByteArray GetAbortCommand();
    virtual QByteArray GetLaserCommand(bool on, bool dynamic);
    virtual QByteArray GetPauseCommand();
    virtual QByteArray GetResumeCommand();
    // The line that sets the laser back to the power a job line (as written,
    // line feed included) puts in force; empty when the line sets no power.
    // Where the laser-on text is empty the power rides on a command of its
    // own, and Resume sends the last such line before the job goes on, since
    // Pause switched the laser off. Called on the streaming thread.
    virtual QByteArray PowerRestoreText(const QByteArray& line);
    // Called by the streaming thread once per connection, on that thread.
    virtual void OnConnected();

    // ---- hand-over between the UI thread and the streaming thread ------------
    // The request bytes are only touched under the hand-over lock, so a request
    // is never replaced while the thread copies it. `pending` is set last.
    // `synchronous` travels with the request, so the thread never reads a
    // mode that the UI thread has changed back meanwhile.
    void HandOver(const QByteArray& bytes, bool stream, bool user, bool synchronous = false);
    // Streaming thread: takes a pending request; false when none waits.
    bool TakeRequest(QByteArray& bytes, bool& stream, bool& synchronous);
    // Streaming thread: the current request completed. A request handed over
    // meanwhile and not yet taken keeps done clear, so it cannot be replaced.
    void MarkDone();
    // The controller identification; written by the streaming thread.
    QString GetControllerIdentification() const;
    void SetControllerIdentification(const QString& text);

    std::atomic<bool> pending{false};
    std::atomic<bool> isStream{false};
    std::atomic<bool> done{true};
    std::atomic<bool> result{false};
    std::atomic<bool> userJob{false};
    // Set by the frame code just before it hands its moves over, so that the
    // stream is reported as a frame and not as a job; travels with the
    // request, and the streaming thread reads the one it took.
    std::atomic<bool> nextIsFrame{false};
    std::atomic<bool> takenIsFrame{false};
    std::atomic<bool> workOffsetKnown{false};
    std::atomic<float> estimatedSeconds{0};
    // Planner blocks from the controller's "[OPT:" report; 0 until one has
    // been read. Written by the streaming thread, kept across reconnects.
    std::atomic<int> reportedPlannerBlocks{0};
    static constexpr int kGrblPlannerBlocks = 15;
    std::atomic<bool> consoleEcho{false};
    // Set while AskHeadPosition waits; read by the streaming thread.
    std::atomic<bool> ownPositionQuery{false};
    // The steady count the streaming thread times its repeats on (an
    // unanswered greeting, an unanswered status query). Set before Start: a
    // test hands in a count that it moves on itself.
    SteadyMsSource steadyMs = &Clock::SteadyMs;
    int laserMode = 1;                          // 1: variable power ("M4")

    // Sets the stop flag of a running streaming thread and waits for it to
    // end; returns at once without one. Safe to call more than once.
    void StopStreamThread();
    Protocol_GCode_Thread* GetStreamThread() const { return streamThread.get(); }

    // The head's reported position as the finish position (asks outside the work area).
    bool TakeHeadAsFinishPosition();

    static constexpr int kThreadStopWaitMs = 1000;

    // ---- identification and output axes -------------------------------------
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
    std::atomic<quint8> laserSelect{0};        // the job writer's; read by the streaming thread
    float S_Scale = 1.0f;
    std::atomic<bool> homeOnStartup{false};     // read by the streaming thread at connect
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
    bool synchronousTransfer = false;           // "TransferMode" not 0; read on the UI thread at hand-over
    int baudRate = 115200;
    bool enableDTR = false;                     // "EnableDTR"
    int TargetBufferSize = 128;
    bool relativeCoordinates = false;
    bool RelativeZOnly = true;

    // ---- job writer and head state ---------------------------------------------
    float currentSpeed = 0;
    float currentPower = 0;
    // Written by the streaming thread, read by the UI thread.
    std::atomic<float> headX{0};
    std::atomic<float> headY{0};
    std::atomic<float> headZ{0};
    std::atomic<float> headA{0};
    float positionScale = 1.0f;                 // applied to reported X and Y
    float machinePosition[4] = {0, 0, 0, 0};
    float workPosition[4] = {0, 0, 0, 0};
    float workOffset[4] = {0, 0, 0, 0};
    float outputOriginX = 0;
    float outputOriginY = 0;
    float outputOriginZ = 0;
    int motionState = 0;
    bool rotaryOn = false;
    char rotaryLetter = 'Y';
    float rotaryScale = 1.0f;
    float circumference = 100;

protected:
    // A speed in mm/s as a jog's feed word value, in display units per minute.
    float JogFeed(float speed) const;
    // "BaudRate" and "S_Scale" of the device profile into the fields (when a
    // number) and back; the classes that keep these options call them.
    int ProfileBaudRate();
    void StoreBaudRate(int baud);
    float ProfilePowerScale();
    void StorePowerScale(float scale);
    // The job options every G-code device keeps in its profile: origin and
    // finish, skip-white, overscan, clustering, Z, homing and transfer mode.
    // The power scale is read only when the caller's device uses one.
    void ReadJobProfileSettings(DeviceProfile& profile, bool readPowerScale);

    // Air assist by "M7" (when the device setting "AirAssistM7" is true) or
    // "M8", and "M9" for off: what most firmwares take.
    QByteArray CoolantAirAssistCommand(bool on) const;

    // Takes a freshly made thread; a running one is stopped first.
    void SetStreamThread(std::unique_ptr<Protocol_GCode_Thread> thread);
    // Waits up to about a second for the previous request to complete.
    bool WaitForPreviousRequest(bool stopWhenDisconnected);

private:
    std::unique_ptr<Protocol_GCode_Thread> streamThread;
    mutable QMutex handoverMutex;
    QByteArray request;            // guarded by handoverMutex
    bool requestSynchronous = false; // guarded by handoverMutex
    bool requestIsFrame = false;     // guarded by handoverMutex
    QString controllerId;          // guarded by handoverMutex
};
