#pragma once

#include "gcode/protocol_tarnixcard.h"

// The "Tarnix Pro": power in percent, pause and resume by M-codes, a
// status line with the machine's own fields, and jobs kept as ".gcode"
// files in the card's "/jobs" folder, run from there.
//
// Job and firmware names go into the machine's shell commands, so each
// must be one path element (DeviceFileName); others are refused.
class Protocol_Tarnix3 : public Protocol_TarnixCard
{
public:
    Protocol_Tarnix3();
    ~Protocol_Tarnix3() override;

    void LoadSettings() override;
    QString GetName() override;
    bool HidesFastPausing() override;
    bool SupportsControllerFiles() override;
    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;
    QByteArray GetPauseCommand() override;
    QByteArray GetResumeCommand() override;
    QByteArray GetReturnCommand(int originMode) override;
    // Act on a job run from the machine's files: the texts are sent as
    // commands; false while not connected.
    bool Pause() override;
    bool Resume() override;

    // ---- the "/jobs" folder ----------------------------------------------
    // Lists the ".gcode" files. False when the listing could not be read
    // (no thread, no "ok" in time, an endless reply); a missing folder is
    // an empty list.
    bool ListFiles(QVector<StoredFileEntry>& files, bool extraInfo) override;
    bool RunStoredFile(const QString& name) override;
    bool RunStoredFileAt(int index) override;
    bool DeleteFileNamed(const QString& name) override;
    bool DeleteFile(int index) override;
    bool DeleteAllFiles() override;
    // Asks for the job's name on the machine, stores the job there and, with
    // `run`, starts it.
    int UploadFile(const QByteArray& data, bool secondFlag, bool run) override;

    // Uploads the image as "/system/<stem>.drk", moves it to ".bin" and
    // resets the machine. `stem` may be a local path: its base name without
    // extension is used.
    bool UpdateFirmware(const QByteArray& image, const QString& stem);

    // The name an upload proposes: the document's job name, else its file's
    // base name; "job1" for none and for "<Untitled>"; at most 32 characters.
    static QByteArray ProposedJobName();

protected:
    // Shows the name prompt; true and the name when the user accepted.
    // Tests answer it.
    virtual bool AskTargetName(QByteArray& name);
    // Tells the user why a name was refused.
    virtual void ShowNameProblem(const QString& problem);

    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;
    QByteArray CardPrefix() const override;
    QString FocusDataPath() const override;
    QString LensDataPath() const override;

private:
    // Sends "<verb> /jobs/<name>.gcode" when the name is one path element.
    bool SendJobCommand(const char* verb, const QString& name);
};
