#pragma once

#include "controller/protocol.h"
#include "dsp/dsplink.h"
#include "dsp/registervalue.h"
#include "dsp/trocenjobwriter.h"
#include "dsp/uploadprogress.h"

// Trocen/AWC DSP controllers and the LightObject X7-DSP. Every operation runs
// on the caller's thread and holds the connection for its own duration.
class Protocol_Trocen : public Protocol
{
    Q_OBJECT
public:
    Protocol_Trocen();
    ~Protocol_Trocen() override;

    bool GetUdpPorts(quint16& localPort, quint16& remotePort) override;
    bool GetUsbIds(QVector<quint32>& vidPidList) override;
    void ConfigureConnection(Connection* connection) override;
    void LoadSettings() override;
    bool Start() override;
    QString GetName() override;
    int GetLaserCount() override { return 2; }
    int GetLaserMask() override { return laser2Enabled ? 3 : 1; }
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    QMap<QString, int> GetAxisStepsMap(const QMap<int, QVariant>& settings) override;

    bool HasMachineSettings() override { return true; }
    bool CanFillSimulatorSettings() override { return true; }
    bool HasControllerInfo() override { return false; }
    bool AllowsJobOriginChoice() override { return newFirmware; }
    bool SupportsControllerOrigin() override { return true; }
    bool SupportsUserOrigin() override { return true; }
    bool SupportsGotoOrigin() override { return true; }
    bool SkipsBoundsCheck() override { return true; }
    bool SupportsFrameBoundsCheck() override { return false; }
    bool SupportsZAxis() override { return false; }
    bool SupportsNegativeZ() override { return true; }
    bool SupportsFocusZ() override { return false; }
    bool SupportsAJog() override { return false; }
    bool SupportsUAxis() override { return false; }
    bool SupportsMaterialHeight() override { return false; }
    bool SupportsCutThrough() override { return true; }
    bool SupportsStartEndPause() override { return false; }
    bool SupportsDotMode() override { return false; }
    bool SupportsRubberBandFrame() override { return true; }
    bool SupportsMinPower() override { return true; }
    bool SupportsFrequency() override { return false; }
    bool SupportsPPI() override { return true; }
    bool SupportsAutoBlower() override { return false; }
    bool SupportsDefaultSpeed() override { return false; }
    bool SupportsDefaultPower() override { return false; }
    bool SupportsJobStartDelay() override { return false; }
    bool SupportsJobEndDelay() override { return false; }
    bool SupportsNetworkTimeout() override { return true; }
    bool SupportsRotaryAxis(int) override { return false; }
    int GetRotaryUnit(int axis) override { return axis == 1 ? 2 : 0; }
    bool SupportsFeeder() override { return true; }
    bool SupportsFeedFirst() override { return false; }
    bool SupportsFeedPause() override { return false; }
    bool SupportsFeedDelay() override { return true; }
    bool SupportsRotarySetup() override { return false; }
    bool HasControllerRotarySettings() override { return false; }
    bool IsZJogInverted() override { return false; }
    bool SupportsStepJogZ() override { return false; }
    bool SupportsStepJogA() override { return false; }
    bool SupportsContinuousJogXY() override { return true; }
    bool SupportsContinuousJogZ() override { return true; }
    bool SupportsContinuousJogA() override { return false; }
    bool SupportsContinuousFrame() override { return true; }
    bool SupportsOverwriteFileOption() override { return true; }
    bool SupportsFileTimeCalc() override { return false; }
    bool DeletesFilesByIndex() override { return true; }
    bool SupportsAxisCalibration() override { return true; }
    bool CalibratesStepLength() override { return true; }

    bool IsBusy() override;
    bool IsConnected() override { return connected; }
    bool CanSend() override { return connection != nullptr; }
    float GetJobProgress() override { return progress; }
    bool IsPaused() override { return false; }

    bool QueryPosition(float& x, float& y, float& z, float& u) override;
    bool QueryPositionXY(float& x, float& y) override;
    bool QueryWorkArea();
    bool ReadStatus(qint32& status);
    bool QueryNewFirmware(bool& isNew);

    bool JogZ(float, float, float, bool) override { return true; }
    bool AutoFocus(float) override { return true; }
    int StartJob(const QByteArray& data, bool transformed, bool machineCommand) override;
    // Writes the plan as a UD5 file; `scramble` XORs it with the key.
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int scramble) override;
    // What the job file depends on: the device's mirroring and offsets, the second laser.
    TrocenJobSettings JobSettings();

    // ---- machine control (protocol_trocen_control.cpp) ----
    // One toggling command: Pause and Resume both send D8 44.
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    bool GetUserOrigin(float& x, float& y) override;
    // The origin mode set on the controller: 2 absolute ("Soft Origin"), 1
    // user origin, 0 current position. True with `mode` unchanged when the
    // controller gave no answer; false for a mode it cannot name.
    bool ReadOriginMode(int& mode);
    bool SetUserOriginHere() override;
    bool ClearUserOrigin() override;
    // axis 0 X, 1 Y; only while the controller is idle. The head position is
    // read first and the other axis keeps its place.
    bool JogAxis(int axis, float value, float speed, float power, bool absolute);
    bool JogX(float value, float speed, float power, bool absolute) override;
    bool JogY(float value, float speed, float power, bool absolute) override;
    // Speed and power are not sent.
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override;
    bool Home() override;
    bool HomeAtSpeed(float speed) override;
    static constexpr float kHomeSpeed = 100.0f;
    bool StartContinuousJog(char axis, int direction, float speed) override;
    bool StopContinuousJog(char axis, int direction) override;
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    // Waits at every corner until the controller is idle (kCornerWaitMs at
    // most); false for an empty outline.
    bool ShowTightFrame(const QVector<Point2>& outline, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;
    static constexpr int kCornerWaitMs = 10000;

    // ---- controller settings (protocol_trocen_settings.cpp) ----
    void GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table) override;
    // On failure the map is unchanged.
    bool ReadFirmwareSettings(QMap<int, QVariant>& values) override;
    // Refuses (with a message, nothing sent) a value outside its row; sends
    // only keys of the table that the last read returned, and nothing at
    // all unless the controller's status reads idle twice.
    bool WriteFirmwareSettings(const QMap<int, QVariant>& values) override;
    bool FillSimulatorSettings(SimulatorSettings& settings) override;
    bool ReadRegisters(RegisterValueList& list);
    bool WriteRegisters(const RegisterValueList& list);

    // ---- job files (stored in the controller) ----
    bool SupportsControllerFiles() override { return true; }
    int UploadFile(const QByteArray& data, bool transformed, bool run) override;
    bool ListFiles(QVector<StoredFileEntry>& files, bool withTimes) override;
    bool DeleteFile(int index) override;
    bool DeleteFileNamed(const QString& name) override;
    bool DeleteAllFiles() override;
    bool RunStoredFileAt(int index) override;
    bool RunStoredFile(const QString& name) override;
    // Sends the file header with the name ("KESTRELUX" for a job started at
    // once) and the job in numbered packets: 0 done, 1 cancelled, 2 failed.
    int TrocenSendJobData(QByteArray data, bool transformed, bool upload);

    // The modal progress dialog of a transfer or a settings read.
    void CreateUploadProgress(int maximum, const QString& label);
    void CloseUploadProgress();
    const UploadProgress& Progress() const { return uploadProgress; }

    DspLink& Link() { return link; }
    int KeyIndex() const { return keyIndex; }
    bool KeySearchPending() const { return keySearch; }
    bool NewFirmware() const { return newFirmware; }
    bool Laser2Enabled() const { return laser2Enabled; }
    int NetworkTimeout() const { return link.networkTimeout; }

private:
    bool PauseOrResume();
    bool SendHeld(quint16 word);
    void SetKey(quint8 key);
    // Sends a multi-register read and scans the records; false when the send
    // failed.
    bool ReadRegisters(std::initializer_list<quint16> registers, int expectedLength, qint32* values, bool* found);

    bool keySearch = true;
    bool connected = false;
    bool newFirmware = false;
    bool laser2Enabled = false;
    int keyIndex = 0;
    float progress = -1.0f;
    DspLink link;
    UploadProgress uploadProgress;
    quint16 localUdpPort = 2031;
    quint16 deviceUdpPort = 2027;
    int busyDepth = 0;
    // What the last settings read returned: the keys a write may send.
    QMap<int, QVariant> lastReadSettings;
    QByteArray lastTargetName;
};
