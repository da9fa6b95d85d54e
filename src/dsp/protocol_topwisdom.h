#pragma once

#include "controller/protocol.h"
#include "dsp/dsplink.h"
#include "dsp/registervalue.h"
#include "dsp/topwisdomjobwriter.h"
#include "dsp/uploadprogress.h"

// Topwisdom DSP controllers. Every operation runs on the caller's thread and
// holds the connection for its own duration.
class Protocol_Topwisdom : public Protocol
{
    Q_OBJECT
public:
    static constexpr int kHoldTimeoutMs = 5000;

    Protocol_Topwisdom();
    ~Protocol_Topwisdom() override;

    bool GetTCPPort(quint16& port) override;
    bool GetUsbIds(QVector<quint32>& vidPidList) override;
    void ConfigureConnection(Connection* connection) override;
    void LoadSettings() override;
    bool Start() override;
    QString GetName() override;
    int GetLaserCount() override { return 1; }
    int GetLaserMask() override { return 1; }
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    QMap<QString, int> GetAxisStepsMap(const QMap<int, QVariant>& settings) override;

    bool HasMachineSettings() override { return true; }
    bool CanFillSimulatorSettings() override { return false; }
    bool HasControllerInfo() override { return false; }
    bool AllowsJobOriginChoice() override { return true; }
    bool SupportsControllerOrigin() override { return false; }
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
    bool SupportsCutThrough() override { return false; }
    bool SupportsStartEndPause() override { return false; }
    bool SupportsDotMode() override { return false; }
    bool SupportsRubberBandFrame() override { return true; }
    bool SupportsMinPower() override { return true; }
    bool SupportsFrequency() override { return false; }
    bool SupportsPPI() override { return false; }
    bool SupportsAutoBlower() override { return true; }
    bool SupportsDefaultSpeed() override { return false; }
    bool SupportsDefaultPower() override { return false; }
    bool SupportsJobStartDelay() override { return false; }
    bool SupportsJobEndDelay() override { return false; }
    bool SupportsNetworkTimeout() override { return false; }
    bool SupportsRotaryAxis(int) override { return false; }
    int GetRotaryUnit(int axis) override { return axis == 1 ? 2 : 0; }
    bool SupportsFeeder() override { return false; }
    bool SupportsFeedFirst() override { return false; }
    bool SupportsFeedPause() override { return false; }
    bool SupportsFeedDelay() override { return false; }
    bool SupportsRotarySetup() override { return false; }
    bool HasControllerRotarySettings() override { return false; }
    bool IsZJogInverted() override { return false; }
    bool SupportsStepJogZ() override { return true; }
    bool SupportsStepJogA() override { return true; }
    bool SupportsContinuousJogXY() override { return true; }
    bool SupportsContinuousJogZ() override { return true; }
    bool SupportsContinuousJogA() override { return true; }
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

    bool JogZ(float, float, float, bool) override { return true; }
    bool AutoFocus(float) override { return true; }
    int StartJob(const QByteArray& data, bool transformed, bool machineCommand) override;
    // Writes the plan as a OUT file; `scramble` XORs it with the key.
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int scramble) override;
    // What the job file depends on: the device's mirroring and offsets.
    TopwisdomJobSettings JobSettings() const;

    // ---- machine control (protocol_topwisdom_control.cpp) ----
    // One toggling command: Pause and Resume both send CE.
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    bool GetUserOrigin(float& x, float& y) override;
    bool SetUserOriginHere() override;
    bool ClearUserOrigin() override;
    // axis 0 X, 1 Y; the head position is read first and the other axis
    // keeps its place.
    bool JogAxis(int axis, float value, float speed, float power, bool absolute);
    bool JogX(float value, float speed, float power, bool absolute) override;
    bool JogY(float value, float speed, float power, bool absolute) override;
    // The power is not sent.
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override;
    bool Home() override;
    bool HomeAtSpeed(float speed) override;
    static constexpr float kHomeSpeed = 100.0f;
    bool StartContinuousJog(char axis, int direction, float speed) override;
    bool StopContinuousJog(char axis, int direction) override;
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    // Traces at the speed, with no power and no wait; false for an empty outline.
    bool ShowTightFrame(const QVector<Point2>& outline, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;

    // ---- controller settings (protocol_topwisdom_settings.cpp) ----
    void GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table) override;
    // On failure the map is unchanged.
    bool ReadFirmwareSettings(QMap<int, QVariant>& values) override;
    // Refuses (with a message, nothing sent) a value outside its row; sends
    // only keys of the table that the last read returned.
    bool WriteFirmwareSettings(const QMap<int, QVariant>& values) override;
    // One bulk request; registers the controller adds unasked are kept.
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
    // The name of the file at a list position (its zero byte kept; a name
    // ending in OUT gets its dot). False when the controller did not answer.
    bool ReadFileName(int position, QByteArray& name);
    // True and the position when the name is stored.
    bool FindFile(const QByteArray& name, int& position);
    // Asks for the name (also for a job started at once), writes it into the
    // job and sends it: 0 done, 1 cancelled, 2 failed.
    int TopwisdomSendJobData(QByteArray data, bool upload);

    // The modal progress dialog of a transfer or a settings read.
    void CreateUploadProgress(int maximum, const QString& label);
    const UploadProgress& Progress() const { return uploadProgress; }

    DspLink& Link() { return link; }
    int KeyIndex() const { return keyIndex; }
    bool KeySearchPending() const { return keySearch; }

private:
    void SetKey(quint8 key);

    bool keySearch = true;
    bool connected = false;
    int keyIndex = 0;
    float progress = -1.0f;
    bool enableZ = false;
    bool relativeZOnly = true;
    bool optimizeZ = false;
    DspLink link;
    UploadProgress uploadProgress;
    int busyDepth = 0;
    // What the last settings read returned: the keys a write may send.
    QMap<int, QVariant> lastReadSettings;
    QByteArray lastTargetName;
};
