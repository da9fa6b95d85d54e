#pragma once

#include "gcode/protocol_gcode.h"

#include <QThread>

class Connection_HTTP_Sync;
class ProtocolCubiioWorker;

// Cubiio 2 and 2 Plus: the job is ordinary G-code text, uploaded to the
// device over HTTP as one file and run there. Every device exchange is a
// signal to the worker in its own thread; the protocol answers from the
// state the worker keeps and waits for it where a result is needed.
//
// There is no streaming thread: framing, the console and continuous jogging
// have no way to the device and are answered as not supported.
class Protocol_Cubiio : public Protocol_GCode
{
    Q_OBJECT
public:
    Protocol_Cubiio();
    ~Protocol_Cubiio() override;

    QString GetName() override;
    bool GetTCPPort(quint16& port) override;
    void ConfigureConnection(Connection* connection) override;
    // False without a connection, or with one that is not the HTTP one.
    bool Start() override;
    bool IsConnected() override;
    bool IsJobRunning() override;
    bool CanSend() override;
    // 0..1 while the device works, else -1. Whether the device reports a
    // fraction or percent is unconfirmed: a value above 1 is taken as percent.
    float GetJobProgress() override;
    float GetElapsedSeconds() override;
    float GetRemainingSeconds() override;
    bool IsPaused() override;
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool SetUserOriginHere() override;
    bool ClearUserOrigin() override;
    bool SetFinishPositionHere() override;
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override;
    bool Home() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    // Uploads the job as "kestrelux.txt" and runs it: 2 when the device
    // refused either.
    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;
    int UploadFile(const QByteArray& data, bool secondFlag, bool run) override;
    bool RunStoredFile(const QString& name) override;
    bool ListFiles(QVector<StoredFileEntry>& files, bool extraInfo) override;
    bool DeleteFileNamed(const QString& name) override;
    bool DeleteAllFiles() override;

    bool SupportsStartFrom() override;
    bool SupportsUserOrigin() override;
    bool SupportsFinishPosition() override;
    bool UsesRelativeZOnly() override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
    bool SupportsRotarySetup() override;
    bool GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter) override;
    bool SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter) override;
    bool IsRotaryEnabled(bool& enabled) override;
    bool SetRotaryEnabled(bool enabled) override;
    bool SupportsControllerFiles() override;
    bool SupportsConsole() override;
    bool SendRawCommand(const QByteArray& command, bool wait) override;
    bool SupportsContinuousFrame() override;
    bool SupportsContinuousJogXY() override;
    bool SupportsContinuousJogZ() override;
    bool SupportsContinuousJogA() override;
    bool SupportsContinuousJog() override;
    bool SupportsGrblJogCommand() override;
    bool StartContinuousJog(char axis, int direction, float speed) override;
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;

    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;

    // How long a command waits for the worker's answer.
    static constexpr int kCommandWaitMs = 1000;
    ProtocolCubiioWorker* Worker() const { return worker; }

signals:
    void positionDataNeeded();
    void homeMachine();
    void moveNeeded(float mmX, float mmY, float speed, float power, bool fromOrigin);
    void pauseMachine();
    void resumeMachine();
    void stopMachine();
    void uploadFile(QByteArray filename, const QByteArray& fileData);
    void executeFile(QByteArray filename);
    void deleteFile(QByteArray filename);
    void deleteAllFiles();
    void getFiles(bool getExtraInfo);

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;

private:
    bool Running() const;
    // The file name to use on the device, checked as one path element;
    // false (and logged) when it is not one.
    static bool CheckedName(const QByteArray& name);
    int UploadAndMaybeRun(const QByteArray& name, const QByteArray& data, bool run);

    Connection_HTTP_Sync* http = nullptr;   // not owned
    QThread* workerThread = nullptr;        // child
    ProtocolCubiioWorker* worker = nullptr; // released by the thread's end
};
