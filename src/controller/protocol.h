#pragma once

#include "foundation/firmwaresettinginfo.h"
#include "controller/storedfileentry.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Connection;
class CutBuilder;
class CutSetting;
class DeviceProfile;
class ProtocolMsgCallback;
class SimulatorSettings;
struct GalvoExternalAxisSettings;
struct GalvoRotarySettings;
struct JobOutputOptions;
struct ScanOffsetEntry;
struct Point2;
struct Rect2;

// The machine behind the current device: what it can do (capability queries
// with one constant answer per class, which the user interface uses to show,
// hide or enable its controls), the job path (GenerateCuts, StartJob) and the
// machine commands (jog, home, frame, origin). Every operation that a machine
// does not support answers false or a neutral constant, never an error.
//
// Created by its device type's factory, without a parent; the owner deletes
// it before the connection it talks over. All operations run on the UI
// thread; worker threads of subclasses reach the user interface only through
// the message callback.
class Protocol : public QObject
{
    Q_OBJECT
public:
    Protocol();
    ~Protocol() override;

    // ---- connection and set-up -------------------------------------------
    virtual bool GetUdpPorts(quint16& localPort, quint16& remotePort);
    virtual bool GetTCPPort(quint16& port);
    virtual bool GetUsbIds(QVector<quint32>& vidPidList);   // vendor id << 16 | product id
    virtual void ConfigureConnection(Connection* connection) = 0;
    virtual void LoadSettings();
    virtual void SetDeviceProfile(DeviceProfile* profile);
    virtual bool IsGCode();
    virtual void SetOutputAxes(bool swapXY, bool negativeWorkspace);
    virtual bool AllowComms();
    virtual bool Start() = 0;
    virtual QString GetName() = 0;
    virtual bool IsGrbl();
    virtual bool IsCustomGCode();
    virtual bool IsXTool();
    // Whether horizontal raster lines need a corner point between them
    // (the head must not cut diagonally from one line's end to the next).
    virtual bool SquareLineChanges();
    virtual int GetLaserCount();
    virtual int GetLaserMask();
    // The controller models a user can pick for the device (sorted); empty
    // where the protocol has no such choice.
    virtual QStringList GetControllerModels();
    // The device settings show "NetworkTimeout", "JobStartDelay",
    // "JobEndDelay" and "FrameBoundsCheck".
    virtual bool SupportsNetworkTimeout();
    virtual bool SupportsJobStartDelay();
    virtual bool SupportsJobEndDelay();
    virtual bool SupportsFrameBoundsCheck();

    // What the gantry device settings offer on a text (G-code) controller:
    // the DTR line, the fast whitespace scan, G0 moves for overscan, a Marlin
    // tool index, the choice of laser commands and inline power, and the
    // choice of air-assist command.
    virtual bool SupportsDTR();
    virtual bool SupportsFastWhitespaceScan();
    virtual bool SupportsG0Overscan();
    virtual bool SupportsToolIndex();
    virtual bool SupportsLaserCommandChoice();
    virtual bool SupportsInlinePower();
    virtual bool SupportsAirAssistChoice();

    // ---- controller settings ---------------------------------------------
    virtual bool HasMachineSettings();
    virtual void GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table);
    virtual bool ReadFirmwareSettings(QMap<int, QVariant>& values);
    virtual bool WriteFirmwareSettings(const QMap<int, QVariant>& values);
    virtual bool CanFillSimulatorSettings();
    virtual bool FillSimulatorSettings(SimulatorSettings& settings);
    // Blocks the controller's motion planner looks ahead over, which the job
    // time estimate plans with; 0 when the controller tells none (here).
    virtual int GetPlannerBlocks();
    virtual bool HasControllerInfo();
    virtual bool GetControllerInfo(QString& text);
    virtual bool SupportsBaudRate();
    virtual int GetBaudRate();
    virtual void SetBaudRate(int baud);
    virtual bool FindsPortAutomatically();

    // ---- job and jog-panel capabilities ----------------------------------
    virtual bool SupportsClustering();
    virtual bool SupportsStartFrom();
    // The controller's own origin setting places the job (start-from mode 3).
    virtual bool SupportsControllerOrigin();
    // The job origins current position, user origin and absolute
    // coordinates can be chosen.
    virtual bool AllowsJobOriginChoice();
    virtual bool SupportsUserOrigin();
    virtual bool SetUserOriginHere();
    virtual bool ClearUserOrigin();
    virtual bool SupportsGotoOrigin();
    virtual bool GetUserOrigin(float& x, float& y);
    virtual bool SupportsFinishPosition();
    virtual bool SetFinishPositionHere();
    virtual bool SkipsBoundsCheck();
    virtual bool SupportsZAxis();
    virtual bool SupportsZJog();
    virtual bool UsesRelativeZOnly();
    virtual bool SupportsFocusZ();
    virtual bool SupportsAJog();
    virtual bool SupportsUAxis();
    virtual bool SupportsMaterialHeight();
    // The device settings show "NegativeZ".
    virtual bool SupportsNegativeZ();
    virtual bool SupportsSupportHeight();
    virtual bool SupportsConsole();
    virtual bool SendRawCommand(const QByteArray& command, bool wait);
    virtual bool IsTextProtocol();
    virtual bool IsGalvo();
    virtual bool IsExternalFrameTriggered();
    virtual bool IsExternalStartTriggered();
    virtual bool IsExternalStopTriggered();

    // ---- layer options -----------------------------------------------------
    virtual bool SupportsConstantPowerOption();
    virtual bool SupportsCutThrough();
    virtual bool SupportsDotMode();
    virtual bool SupportsOverscan();
    virtual bool SupportsMinPower();
    virtual bool SupportsFrequency();
    virtual bool SupportsPPI();
    virtual bool SupportsBlowerSpeed();
    virtual bool SupportsAutoBlower();
    virtual bool HidesFastPausing();
    virtual bool SupportsDefaultSpeed();
    virtual bool SupportsDefaultPower();
    virtual bool SupportsFloodFill();
    // The controller model a DSP controller detected (its layer options
    // differ by model); 0 for every other machine.
    virtual int GetControllerModel() const;
    // The maximum power can be set (true here; a galvo source may not allow it).
    virtual bool SupportsPowerSetting();
    // The layers carry a Q-pulse width (galvo sources only).
    virtual bool SupportsQPulseWidth();
    // The Q-pulse width takes two decimals in steps of 0.05.
    virtual bool UsesFinePulseWidth();
    // Start and end pauses of a cut (by default where cut-through exists).
    virtual bool SupportsStartEndPause();
    virtual bool SupportsAirAssistPower();
    // A second laser source can exist / one is configured.
    virtual bool SupportsSecondSource();
    virtual bool HasSecondSource();
    virtual bool UsesPowerScale();
    virtual float GetPowerScale();
    virtual void SetPowerScale(float scale);
    virtual bool SupportsTestFire();
    virtual QByteArray TestFireOn(float power);
    virtual QByteArray TestFireOff();

    // ---- rotary, feeder and cylinder correction ----------------------------
    // Axis indexes count into the letters Y, Z, A, B (1 to 4).
    virtual bool SupportsRotaryAxis(int axis);
    virtual bool IsRotaryAxisInDegrees(int axis);
    virtual bool SupportsFeeder();
    // Feed before the job, pause after the feed, delay after the feed.
    virtual bool SupportsFeedFirst();
    virtual bool SupportsFeedPause();
    virtual bool SupportsFeedDelay();
    virtual bool SupportsRotarySetup();
    // Unit of the rotary per-rotation value for the axis: 0 mm, 1 degrees,
    // 2 steps per rotation.
    virtual int GetRotaryUnit(int axis);
    // The rotary set-up reads and writes its values in the controller.
    virtual bool HasControllerRotarySettings();
    // The rotary switch can be changed only while the controller is connected.
    virtual bool RotaryNeedsConnection();
    virtual bool GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter);
    virtual bool SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter);
    virtual bool IsRotaryEnabled(bool& enabled);
    virtual bool SetRotaryEnabled(bool enabled);
    // The controller keeps a scanning-offset table that can be read and
    // written (the device settings show their offset buttons).
    virtual bool SupportsControllerScanOffsets();
    virtual bool ReadScanOffsets(QVector<ScanOffsetEntry>& entries);
    virtual bool WriteScanOffsets(const QVector<ScanOffsetEntry>& entries);
    // Fills the galvo rotary set-up from the device; false (nothing changed)
    // on machines that are not galvo markers.
    virtual bool GetGalvoRotarySettings(GalvoRotarySettings& settings);
    // Stores every keyed field of the galvo rotary set-up in the device;
    // false where there is none to store.
    virtual bool SetGalvoRotarySettings(const GalvoRotarySettings& settings);
    // 1 when the axis choice turns in degrees (its steps per rotation are
    // then forced to 360); galvo markers never do.
    virtual int GetRotaryAxisUnits(int axis);
    // The external axes (index 0 or 1) of a galvo marker: filled from and
    // stored in the device; false for any other index, machine or without
    // a device. The caller fills the record with its defaults first.
    virtual bool GetExternalAxisSettings(GalvoExternalAxisSettings& settings, int index);
    virtual bool SetExternalAxisSettings(const GalvoExternalAxisSettings& settings, int index);
    // A move of an external or rotary axis by a signed number of steps;
    // false when the machine cannot take it now or has no such axis.
    virtual bool MoveAxis(int axis, int minSpeed, int maxSpeed, int accelTime, int distance, bool relative);
    // Reads an axis position, waiting at most the time-out.
    virtual bool ReadAxisPosition(int axis, int timeoutMs, int& position);
    virtual bool IsAxisMoving();
    virtual bool SupportsCylinderCorrection();
    // The group below needs a device profile and answers false without one,
    // leaving its outputs untouched.
    virtual bool GetCylinderCorrection(bool& on, int& axis, float& diameter, float& focus, bool& convex);
    virtual bool SetCylinderCorrection(bool on, int axis, float diameter, float focus, bool convex);
    virtual bool IsCylinderCorrectionOn(bool& on);
    virtual bool SetCylinderCorrectionOn(bool on);
    // Switches the red pointer light; false when the controller refused or
    // has none.
    virtual bool SetRedPointer(bool on);

    // ---- machine state and job control -------------------------------------
    virtual bool IsConnected();
    // The machine can be talked to now; the base answers IsConnected.
    virtual bool IsOnline();
    // A command is on its way to the machine right now (the connection is
    // held open).
    virtual bool IsBusy();
    virtual bool IsReady();
    virtual bool IsJobRunning();
    virtual bool CanSend();
    virtual float GetJobProgress();       // 0..1; -1 without a job
    virtual float GetElapsedSeconds();    // -1 without a job
    virtual float GetRemainingSeconds();  // -1 without a job
    virtual bool IsPaused();
    virtual bool Pause();
    virtual bool Resume();
    virtual bool Stop();
    virtual bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power,
                           bool keepLaserOn, bool wait);
    virtual bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed,
                                float power, bool keepLaserOn, bool wait);
    virtual bool SupportsContinuousFrame();
    virtual bool SupportsRubberBandFrame();
    // Framing with the red pointer through the frame-path operations below
    // (the window then hides the rubber-band frame button).
    virtual bool UsesRedLightFrame();
    // Empties the frame path; its origin becomes the red-dot offset minus
    // half the field.
    virtual void ResetFramePath();
    // Stops a running frame, replaces the path (field millimetres; a point
    // with negative x starts a new polyline and holds the negated values) and
    // moves its origin by the offset.
    virtual void SetFramePath(const QVector<Point2>& path, float offsetX, float offsetY);
    // Starts framing the stored path (first call) or keeps it going.
    virtual void RunFrame();
    virtual void StopFrame();
    // Keeps the red pointer on while idle, and stores the choice.
    virtual void SetRedLightAlways(bool on);
    // The last input-port word the machine reported (galvo boards); 0 when
    // there is none.
    virtual quint16 GetInputPortBits();

    // ---- position and jogging ------------------------------------------------
    virtual bool QueryPosition(float& x, float& y, float& z, float& a) = 0;
    virtual bool QueryPositionXY(float& x, float& y);
    // distance in mm (degrees for a rotary A), speed in mm/s, power in percent.
    virtual bool JogX(float distance, float speed, float power, bool absolute) = 0;
    virtual bool JogY(float distance, float speed, float power, bool absolute) = 0;
    virtual bool JogZ(float distance, float speed, float power, bool absolute) = 0;
    virtual bool JogA(float distance, float speed, float power, bool absolute);
    virtual bool SupportsStepJogXY();
    virtual bool SupportsStepJogZ();
    virtual bool SupportsStepJogA();
    virtual bool SupportsStepJog();
    virtual bool SupportsContinuousJogXY();
    virtual bool SupportsContinuousJogZ();
    virtual bool SupportsContinuousJogA();
    virtual bool SupportsContinuousJog();
    // Any of the three continuous-jog groups.
    virtual bool SupportsAnyContinuousJog();
    // The controller has the GRBL jog command; continuous jogging on text
    // machines also needs the device's "EnableGrblJCommand".
    virtual bool SupportsGrblJogCommand();
    // Z jog distances are negated before they are sent.
    virtual bool IsZJogInverted();
    virtual bool StartContinuousJog(char axis, int direction, float speed);
    // The axis letter and the direction of the button released (+1 or -1,
    // the device mirroring not applied): a controller that stops each key of
    // its own needs both.
    virtual bool StopContinuousJog(char axis, int direction);
    virtual bool MoveTo(float x, float y, float speed, float power, bool absolute);
    virtual bool MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute);
    virtual bool SetOriginHere(int axis);
    virtual bool SupportsLiveOverrides();
    // Steps: 2 +10 %, 1 +1 %, 0 back to 100 %, -1 -1 %, -2 -10 %.
    virtual bool AdjustFeedOverride(int step);
    virtual bool AdjustPowerOverride(int step);

    // ---- jobs and files ------------------------------------------------------
    virtual bool SupportsJobFile();
    virtual QString GetFileTypeName() = 0;
    virtual QStringList GetFileExtension() = 0;
    virtual bool Home() = 0;
    // Home at the jog panel's speed (mm/s); the controllers that take no
    // speed home as Home() does.
    virtual bool HomeAtSpeed(float speed);
    virtual bool AutoFocus(float speed);
    virtual void SetJobTimeEstimate(float seconds);
    // Results of StartJob and UploadFile: 0 done, 1 cancelled, 2 failed.
    enum TransferResult { TransferDone = 0, TransferCancelled = 1, TransferFailed = 2 };
    virtual int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) = 0;
    virtual bool BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra);
    virtual bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) = 0;
    virtual bool SupportsControllerFiles();
    virtual bool ListFiles(QVector<StoredFileEntry>& files, bool extraInfo);
    virtual int UploadFile(const QByteArray& data, bool secondFlag, bool run);
    virtual bool DeletesFilesByIndex();
    // A stored file can be downloaded; the controller computes a stored
    // file's run time.
    virtual bool SupportsFileDownload();
    virtual bool SupportsFileTimeCalc();
    // The device settings show "overwriteFileByDefault".
    virtual bool SupportsOverwriteFileOption();
    virtual bool RunStoredFileAt(int index);
    virtual bool RunStoredFile(const QString& name);
    virtual bool DeleteFile(int index);
    virtual bool DeleteFileNamed(const QString& name);
    virtual bool DeleteAllFiles();
    // Has the controller compute the running time of a stored file (by list
    // position or by name); the list shows it at its next refresh.
    virtual bool CalcStoredFileTime(int index);
    virtual bool CalcStoredFileTimeByName(const QString& name);
    virtual bool HandleControllerError(const QString& reply);
    // Axis letter to the number of its steps-per-unit setting, for the axes
    // whose setting is in the map.
    virtual QMap<QString, int> GetAxisStepsMap(const QMap<int, QVariant>& settings);
    // The machine settings offer the axis calibration; it computes the new
    // step value as old × actual ÷ requested distance (false: the inverse).
    virtual bool SupportsAxisCalibration();
    virtual bool CalibratesStepLength();
    // The same two answers under the names the settings editor asks by: the
    // axes' step settings, and whether a step setting is a length per step.
    QMap<QString, int> GetAxisMap(const QMap<int, QVariant>& settings) { return GetAxisStepsMap(settings); }
    bool AxisValueIsStepLength() { return CalibratesStepLength(); }
    virtual bool SupportsZFocusOffset();
    virtual float GetDefaultZFocusOffset();
    virtual void LoadZFocusOffset();
    virtual bool ProbeZ();
    virtual bool IsDoorOpen();
    virtual bool HasWorkOffset();

    // ---- non-virtual ---------------------------------------------------------
    // A plain message box on behalf of the protocol: a Yes/No question (true
    // for Yes; Escape means No) or, without the question flag, a notice.
    bool ShowMessageBox(const QString& title, const QString& text, bool question, bool yesDefault);

    // The connection's answer; false without a connection.
    bool IsDevicePresent();

    // Why the last job or frame was refused before anything went out, for
    // the box that tells the user it failed; empty when no reason was given.
    // Emptied by the next refusal-free start.
    QString GetRefusal() const { return refusal; }
    void ClearRefusal() { refusal.clear(); }

    // The receiver of the protocol's messages; null drops them.
    void SetMsgCallback(ProtocolMsgCallback* callback) { msgCallback = callback; }
    ProtocolMsgCallback* GetMsgCallback() const { return msgCallback; }
    DeviceProfile* GetDeviceProfile() const { return deviceProfile; }
    Connection* GetConnection() const { return connection; }
    // The work area the controller reported (mm); 0 until one did.
    float GetReportedWidth() const { return reportedWidth; }
    float GetReportedHeight() const { return reportedHeight; }

protected:
    // Hands a message to the callback when there is one (any thread).
    void ReportMessage(const QString& text, int code) const;
    // Keeps why a job or frame is refused and reports it as a user message
    // (code 0).
    void Refuse(const QString& why);

    bool continuousJogActive = false;
    DeviceProfile* deviceProfile = nullptr;     // not owned
    ProtocolMsgCallback* msgCallback = nullptr; // not owned
    Connection* connection = nullptr;           // not owned
    CutSetting* currentCutSetting = nullptr;    // not owned; the layer being written
    bool cylinderCorrectionOn = false;
    float reportedWidth = 0.0f;
    float reportedHeight = 0.0f;
    QString refusal;
};
