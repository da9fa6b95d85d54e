#pragma once

#include "controller/protocol.h"
#include "dsp/dsplink.h"
#include "dsp/registervalue.h"
#include "dsp/ruidajobwriter.h"
#include "dsp/uploadprogress.h"
#include "foundation/appstate.h"

#include <QMap>

// The controller information texts: seconds as H:MM:SS, milliseconds as
// H:MM:SS.mmm (the milliseconds padded with spaces), and the firmware text
// of a reply (from byte 4 to its zero byte, at most 64 characters).
QString RuidaTimeText(quint32 seconds);
QString RuidaMillisecondsText(quint32 ms);
QString RuidaFirmwareText(const QByteArray& reply);

// One entry of the Ruida controller model table.
struct RuidaModelEntry
{
    QString name;
    int modelCode = 5;
    quint8 key = 0;
};

// The packet size of a job transfer (checksum bytes included).
int RuidaChunkSize(bool upload, int modelCode, int connectionType);
// How many job bytes from `from` on go into the next packet of `room`
// bytes: as many as fit when uploading; whole commands when a job is started
// (a command longer than a packet is split raw).
int RuidaNextPacketLength(const QByteArray& data, int from, int room, bool upload);

// The controller model table, filled on first use; keyed by name.
const QMap<QString, RuidaModelEntry>& BuildRuidaModelTable();

// The Ruida DSP controllers (and the controllers sold under other names that
// speak their protocol). Every operation runs on the caller's thread, holds
// the connection for its own duration and polls for the replies.
class Protocol_Ruida : public Protocol
{
    Q_OBJECT
public:
    // The model number kept before a controller was detected.
    static constexpr int kUndetectedModel = 5;
    // After a failed probe the status queries send nothing for this long
    // (a switched-off controller would block every status tick otherwise);
    // the pause doubles with each status query that fails again, up to the
    // longest.
    static constexpr int kStatusBackoffMs = 5000;
    static constexpr int kLongestStatusBackoffMs = 40000;

    Protocol_Ruida();
    ~Protocol_Ruida() override;

    // The controller model detected when connecting; kUndetectedModel until then.
    int GetControllerModel() const override { return controllerModel; }
    QString GetModelShortName() const { return modelShortName; }

    // ---- set-up ----
    bool GetUdpPorts(quint16& localPort, quint16& remotePort) override;
    bool GetUsbIds(QVector<quint32>& vidPidList) override;
    void ConfigureConnection(Connection* connection) override;
    void LoadSettings() override;
    QStringList GetControllerModels() override;
    bool Start() override;
    QString GetName() override;
    int GetLaserCount() override;
    int GetLaserMask() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    QMap<QString, int> GetAxisStepsMap(const QMap<int, QVariant>& settings) override;

    // ---- capabilities ----
    bool HasMachineSettings() override { return true; }
    bool CanFillSimulatorSettings() override { return true; }
    bool HasControllerInfo() override { return true; }
    bool AllowsJobOriginChoice() override { return true; }
    bool SupportsControllerOrigin() override { return false; }
    bool SupportsUserOrigin() override { return false; }
    bool SupportsGotoOrigin() override { return true; }
    bool SkipsBoundsCheck() override { return true; }
    bool SupportsFrameBoundsCheck() override { return true; }
    bool SupportsZAxis() override { return true; }
    bool SupportsNegativeZ() override { return false; }
    bool SupportsFocusZ() override { return true; }
    bool SupportsAJog() override;
    bool SupportsUAxis() override;
    bool SupportsMaterialHeight() override { return true; }
    bool SupportsCutThrough() override { return true; }
    bool SupportsStartEndPause() override { return true; }
    bool SupportsDotMode() override { return true; }
    bool SupportsRubberBandFrame() override { return true; }
    bool SupportsMinPower() override { return true; }
    bool SupportsFrequency() override { return true; }
    bool SupportsPPI() override { return false; }
    bool SupportsAutoBlower() override { return false; }
    bool SupportsDefaultSpeed() override { return true; }
    bool SupportsDefaultPower() override { return true; }
    bool SupportsJobStartDelay() override { return true; }
    bool SupportsJobEndDelay() override { return true; }
    bool SupportsNetworkTimeout() override { return true; }
    bool SupportsRotaryAxis(int axis) override;
    int GetRotaryUnit(int axis) override;
    bool SupportsFeeder() override { return true; }
    bool SupportsFeedFirst() override { return true; }
    bool SupportsFeedPause() override { return true; }
    bool SupportsFeedDelay() override { return false; }
    bool SupportsRotarySetup() override;
    bool HasControllerRotarySettings() override { return true; }
    bool IsZJogInverted() override { return true; }
    bool SupportsStepJogZ() override { return true; }
    bool SupportsStepJogA() override { return true; }
    bool SupportsContinuousJogXY() override { return true; }
    bool SupportsContinuousJogZ() override { return true; }
    bool SupportsContinuousJogA() override { return true; }
    bool SupportsContinuousFrame() override { return true; }
    bool SupportsOverwriteFileOption() override { return true; }
    bool SupportsFileTimeCalc() override { return true; }
    bool DeletesFilesByIndex() override { return true; }
    bool SupportsAxisCalibration() override { return true; }
    bool CalibratesStepLength() override { return true; }

    // ---- state ----
    bool IsBusy() override;
    bool IsConnected() override { return connected; }
    bool CanSend() override { return connection != nullptr; }
    float GetJobProgress() override { return progress; }
    bool IsPaused() override;

    // ---- connecting and status ----
    // Settles the key and the model; true when the controller answered.
    bool RuidaProbe();
    // The readiness check: probe, status word, no job running, probe again.
    bool RuidaProbeHeld();
    bool ReadMachineStatus(quint32& status);
    bool ReadStatusWord(quint32& status);

    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;

    // ---- machine control (protocol_ruida_control.cpp) ----
    // Pause needs a running job that is not paused, Resume a paused one, Stop
    // a running one; otherwise nothing is sent and the answer is false.
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    // Appends the lifetime counters and the firmware version to `text`.
    bool GetControllerInfo(QString& text) override;
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool QueryPositionXY(float& x, float& y) override;
    bool GetUserOrigin(float& x, float& y) override;
    bool SetUserOriginHere() override;
    bool ClearUserOrigin() override;
    // axisWord: 0x0000 X, 0x0100 Y, 0x0200 Z, 0x0300 the fourth axis.
    bool JogAxis(quint16 axisWord, float value, float speed, float power, bool absolute);
    bool JogX(float distance, float speed, float power, bool absolute) override;
    bool JogY(float distance, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
    bool JogA(float distance, float speed, float power, bool absolute) override;
    // Absolute only: a relative move is refused with nothing sent.
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override;
    bool MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute) override;
    // The head moves to the machine zero point with both lasers at 0; a
    // speed of 0 sends nothing.
    bool Home() override;
    bool HomeAtSpeed(float speed) override;
    bool AutoFocus(float speed) override;
    bool StartContinuousJog(char axis, int direction, float speed) override;
    bool StopContinuousJog(char axis, int direction) override;
    // The speed Home() without a speed uses (mm/s).
    static constexpr float kHomeSpeed = 100.0f;

    // ---- framing (protocol_ruida_frame.cpp) ----
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    // False for an empty outline or while a job runs (nothing moves); true
    // when the user declines the out-of-bounds question.
    bool ShowTightFrame(const QVector<Point2>& outline, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;
    // A frame's wait for the controller ends after this long (link clock).
    static constexpr int kFrameWaitMs = 60000;

    // What the job file depends on: the model, the lasers and the device's
    // axis, offset and delay settings (read again from the profile).
    RuidaJobSettings JobSettings();

    // ---- job files (stored in the controller) ----
    bool SupportsControllerFiles() override { return true; }
    int UploadFile(const QByteArray& data, bool transformed, bool run) override;
    bool ListFiles(QVector<StoredFileEntry>& files, bool withTimes) override;
    bool DeleteFile(int index) override;
    bool DeleteFileNamed(const QString& name) override;
    bool DeleteAllFiles() override;
    bool RunStoredFileAt(int index) override;
    bool RunStoredFile(const QString& name) override;
    bool CalcStoredFileTime(int index) override;
    bool CalcStoredFileTimeByName(const QString& name) override;
    // Looks a stored file up by its name bytes: true when the list could be
    // read, `position` its list position or -1. Leaves its progress dialog
    // open when it found the name (the caller closes it).
    bool FindFile(const QByteArray& name, int& position);
    // Sends a job (upload false: to run at once) or stores it under a name
    // (upload true), with the free-memory and file-count checks: 0 done,
    // 1 cancelled, 2 failed.
    int RuidaSendJobData(QByteArray data, bool transformed, bool upload, bool runAfter);
    // A deletion is waited for at most this long (link clock).
    static constexpr int kDeletionWaitMs = 60000;

    // For tests and the transport.
    // The modal progress dialog of a transfer or a settings read.
    void CreateUploadProgress(int maximum, const QString& label, bool cancellable);
    void CloseUploadProgress();
    const UploadProgress& Progress() const { return uploadProgress; }

    DspLink& Link() { return link; }
    int KeyIndex() const { return keyIndex; }
    bool KeySearchPending() const { return keySearch; }
    bool TwoAxisMoves() const { return twoAxisMove; }
    quint8 LaserMaskSetting() const { return laserMask; }
    bool Laser2Enabled() const { return laser2Enabled; }
    int NetworkTimeout() const { return link.networkTimeout; }

    // ---- controller settings (protocol_ruida_settings.cpp) ----
    void GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table) override;
    // On success the map holds exactly this read's values, which are also
    // what a later write may send; on failure it is unchanged.
    bool ReadFirmwareSettings(QMap<int, QVariant>& values) override;
    // Refuses (with a message, nothing sent) a value that is not a number or
    // lies outside its row; sends only keys of this model's table that the
    // last read returned.
    bool WriteFirmwareSettings(const QMap<int, QVariant>& values) override;
    bool FillSimulatorSettings(SimulatorSettings& settings) override;
    bool ReadRegisters(RegisterValueList& list);
    bool WriteRegisters(const RegisterValueList& list);

    // ---- rotary and scanning offsets (protocol_ruida_rotary.cpp) ----
    bool IsRotaryEnabled(bool& enabled) override;
    bool GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter) override;
    bool SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter) override;
    bool SetRotaryEnabled(bool enabled) override;
    bool SupportsControllerScanOffsets() override;
    // On failure the list is unchanged.
    bool ReadScanOffsets(QVector<ScanOffsetEntry>& entries) override;
    // Refuses (with a message, nothing sent) more than 16 entries and
    // offsets beyond ±32.767 mm.
    bool WriteScanOffsets(const QVector<ScanOffsetEntry>& entries) override;

    // Model groups.
    static bool IsExtendedModel(int code);
    static bool IsGroupAModel(int code);

protected:
    int controllerModel = kUndetectedModel;

private:
    // Sends the command word when the machine status has the wanted bits;
    // otherwise says on the status line why nothing was sent (`notNow`).
    bool StateCommand(quint16 word, quint32 mask, quint32 wanted, const char* notNow);
    bool ReadRegisterMm(int reg, float& out);
    bool SendSpeedAndPower(float speed, float power);
    bool ContinuousKey(char axis, bool positive, bool release, quint16& word) const;
    bool MoveFrameTo(qint32 x, qint32 y, qint32& lastX, qint32& lastY);
    // Where a frame started (µm): the head returns there.
    qint32 startX = 0;
    qint32 startY = 0;

    // The checks before a stored-file operation: the key when it is not
    // settled yet, a probe and, with `idle`, no job running.
    bool FilePreChecks(bool idle);
    // Sends one plain command in one packet and waits for its acknowledgement.
    bool SendCommand(const QByteArray& plain);
    void SetKey(quint8 key);
    bool ProbeOnce();
    bool ProbeFailed();
    void Identify(const QByteArray& reply);

    QString modelShortName;
    bool keySearch = true;
    bool connected = false;
    bool twoAxisMove = true;
    int keyIndex = 0;
    quint8 laserMask = 1;
    float progress = -1.0f;

    bool enableZ = false;
    bool relativeZOnly = true;
    bool optimizeZ = false;
    bool enableU = false;
    bool varnholtPolar = false;
    bool frameBoundsCheck = true;
    bool laser2Enabled = false;
    float jobStartDelay = 0.0f;
    float jobEndDelay = 0.0f;

    DspLink link;
    UploadProgress uploadProgress;
    quint16 localUdpPort = AppState::RuidaLocalUdpPort;
    quint16 deviceUdpPort = AppState::RuidaDeviceUdpPort;

    // Re-entrancy guard: a call made while another operation of this
    // protocol runs (a timer fired from a progress dialog's event loop)
    // answers its last known state and sends nothing.
    int busyDepth = 0;
    bool lastPaused = false;
    // When the last probe failed (link clock); the status queries back off.
    qint64 probeFailedAtMs = 0;
    bool probeFailedRecently = false;
    int statusBackoffMs = kStatusBackoffMs;

    // What the last settings read returned: the keys a write may send.
    QMap<int, QVariant> lastReadSettings;
    bool ReadScanOffsetCount(int& count);
    bool FinishSettingsWrite();
};
