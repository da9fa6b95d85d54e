// Jobs and firmware sent to the Tarnix Pro's card.

#include "gcode/protocol_tarnix3.h"

#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "gcode/devicefilename.h"
#include "gcode/protocol_gcode_thread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

// Puts jobs and firmware on the machine's card by building shell command text around a name.
// UploadFile starts from ProposedJobName, repeats AskTargetName and ShowNameProblem until
// DeviceFileName finds no problem, then sends the folder, upload and optional start commands.
// UpdateFirmware checks its name once, then runs upload, rename and reset in that order and stops
// at the first step that reports failure. The check has to come before a command is built, because
// the name is pasted in unquoted.
QByteArray Protocol_Tarnix3::ProposedJobName()
{
    QByteArray name;
    AppState* app = AppState::Current();
    if (app && app->document) {
        name = app->document->jobFileName;
        // completeBaseName drops only the last extension, so a project "plate.v2.abc" proposes
        // "plate.v2".
        if (name.isEmpty() && !app->document->projectPath.isEmpty())
            name = QFileInfo(app->document->projectPath).completeBaseName().toLocal8Bit();
    }
    if (name.isEmpty() || name == "<Untitled>")
        name = "job1";
    return name.left(DeviceFileName::kMaxLength);
}

bool Protocol_Tarnix3::AskTargetName(QByteArray& name)
{
    bool overwrite = true;
    return PromptTargetFilename(this, QCoreApplication::translate("Tarnix3Protocol", "Enter a name for the target file"),
                                QCoreApplication::translate("RuidaProtocol", "Filename: ", "enter filename prompt"),
                                DeviceFileName::kMaxLength, name, overwrite, false);
}

void Protocol_Tarnix3::ShowNameProblem(const QString& problem)
{
    ShowMessageBox(QCoreApplication::translate("Tarnix3Protocol", "Enter a name for the target file"), problem, false,
                   false);
}

int Protocol_Tarnix3::UploadFile(const QByteArray& data, bool, bool run)
{
    QByteArray name = ProposedJobName();
    // The name becomes part of the machine's shell commands: it is asked
    // again until it is one path element.
    for (;;) {
        if (!AskTargetName(name))
            return TransferCancelled;
        const QString problem = DeviceFileName::Problem(QString::fromLocal8Bit(name));
        if (problem.isEmpty())
            break;
        ShowNameProblem(problem);
    }
    AppState* app = AppState::Current();
    // Stored before ".gcode" is added, since ProposedJobName offers this value next time and the
    // suffix would otherwise be added twice.
    if (app && app->document)
        app->document->jobFileName = name;
    name += ".gcode";

    SendRawCommand(QByteArrayLiteral("mkdir /jobs"), true);
    // SendCommand, unlike SendRawCommand, has no wait of its own here, so the answer to mkdir is
    // awaited before the upload goes out.
    WaitForCommandAnswer(kCommandAnswerWaitMs);
    // Command line, job bytes and the 0x1A end mark travel as one buffer; the job is sent as it
    // is, not as hexadecimal like UploadBinary's data.
    QByteArray command = "upload /jobs/" + name + '\n';
    command += data;
    command += "\x1a\n";
    if (!SendCommand(command, true) && !WaitForTransfer()) {
        ReportMessage(QStringLiteral("KX: Upload failed"), 2);
        return TransferFailed;
    }
    WaitProcessingEvents(settleMs);
    if (run && !SendRawCommand("M23 /jobs/" + name, false))
        return TransferFailed;
    return TransferDone;
}

bool Protocol_Tarnix3::UpdateFirmware(const QByteArray& image, const QString& stemOrPath)
{
    // A local path names the file; only its base name goes to the machine.
    const QString stem = DeviceFileName::StemOf(stemOrPath);
    const QString problem = DeviceFileName::Problem(stem);
    if (!problem.isEmpty()) {
        Post(QStringLiteral("Firmware name refused: %1").arg(problem));
        return false;
    }
    const QByteArray path = "/system/" + stem.toLocal8Bit();
    Post(QStringLiteral("\n\n\n\n-------------------------\nStarting firmware update\nDo not power off your Tarnix Pro or disconnect\n"));
    // A failed upload returns before the rename, so this call creates no ".bin" from it.
    if (!UploadBinary("upbin " + path + ".drk", image))
        return false;
    if (!SendRawCommand("mv " + path + ".drk " + path + ".bin", false)) {
        Post(QStringLiteral("Rename/move of firmware failed"));
        return false;
    }
    if (!SendRawCommand("reset", false)) {
        Post(QStringLiteral("Reset command failed"));
        return false;
    }
    Post(QStringLiteral("Firmware update successful"));
    return true;
}
