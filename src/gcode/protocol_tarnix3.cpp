/*
 * Supplies the Tarnix Pro command texts and manages the jobs stored on the machine. ListFiles
 * captures the reply to a directory listing, and the calls that take an index list again and then
 * go by name. Run and delete both end in SendJobCommand, which checks the name and builds the
 * path. Names are handled without their ".gcode" ending throughout.
 */
#include "gcode/protocol_tarnix3.h"

#include "gcode/devicefilename.h"
#include "gcode/protocol_gcode_thread_tarnix3.h"

#include <QDebug>

Protocol_Tarnix3::Protocol_Tarnix3()
{
    S_Scale = 100.0f;
    // One decimal of a percentage is as fine as three decimals of a fraction: 45.5 here is 0.455
    // on the Tarnix 2.
    powerDecimals = 1;
    UserFinishX = 0.0f;
    UserFinishY = 320.0f;
}

Protocol_Tarnix3::~Protocol_Tarnix3()
{
    StopStreamThread();
}

// The machine takes power in percent whatever the device says.
void Protocol_Tarnix3::LoadSettings()
{
    Protocol_TarnixCard::LoadSettings();
    // Set after the base load, which could otherwise leave the device's own scale in place.
    S_Scale = 100.0f;
}

QString Protocol_Tarnix3::GetName() { return QStringLiteral("Tarnix Pro"); }
bool Protocol_Tarnix3::HidesFastPausing() { return true; }
bool Protocol_Tarnix3::SupportsControllerFiles() { return true; }

QByteArray Protocol_Tarnix3::GetHomeCommand()
{
    // Z is homed before X and Y, so the head's height is known before it travels sideways.
    return QByteArrayLiteral("G21 G90 ; mm, absolute\n"
                             "G28.2Z  ; Home Z\n"
                             "G28.2XY ; Home XY\n")
        + HomeBeep();
}

QByteArray Protocol_Tarnix3::GetAbortCommand() { return QByteArrayLiteral("M25\n"); }

// The blower takes the percentage itself.
QByteArray Protocol_Tarnix3::GetAirAssistCommand(bool on, const CutSetting* layer)
{
    return BlowerAirAssist(on, layer, 1.0f);
}

QByteArray Protocol_Tarnix3::GetPauseCommand() { return QByteArrayLiteral("M600\n"); }
QByteArray Protocol_Tarnix3::GetResumeCommand() { return QByteArrayLiteral("M601\n"); }
QByteArray Protocol_Tarnix3::GetReturnCommand(int originMode) { return ReturnBlock(originMode); }

bool Protocol_Tarnix3::Pause()
{
    // Without a connection nothing is sent and the result is false.
    return IsConnected() && SendCommand(GetPauseCommand(), true);
}

bool Protocol_Tarnix3::Resume()
{
    return IsConnected() && SendCommand(GetResumeCommand(), true);
}

std::unique_ptr<Protocol_GCode_Thread> Protocol_Tarnix3::CreateStreamThread()
{
    return std::make_unique<Protocol_GCode_Thread_Tarnix3>(this);
}

QByteArray Protocol_Tarnix3::CardPrefix() const { return QByteArrayLiteral("/"); }
QString Protocol_Tarnix3::FocusDataPath() const { return QStringLiteral("system/focusdata.txt"); }
QString Protocol_Tarnix3::LensDataPath() const { return QStringLiteral("system/lensdata.txt"); }

// Appends to the given list without clearing it, so callers pass an empty one. The capture needs a
// stream thread, hence the check first.
bool Protocol_Tarnix3::ListFiles(QVector<StoredFileEntry>& files, bool)
{
    if (!GetStreamThread())
        return false;
    QByteArray reply;
    const CaptureResult got = CaptureReply(QByteArrayLiteral("ls /jobs"), reply);
    if (got != CaptureResult::Answered) {
        qWarning().noquote() << "Listing the machine's jobs failed:" << CaptureProblem(got);
        return false;
    }
    // A jobs folder that cannot be opened counts as holding no jobs: success with nothing added.
    if (reply.startsWith("Could not open directory"))
        return true;
    for (const QByteArray& line : reply.split('\n')) {
        if (line.isEmpty() || !line.endsWith(".gcode"))
            continue;
        StoredFileEntry entry;
        // Cuts the six characters of ".gcode", so "box.gcode" is listed as "box"; SendJobCommand
        // puts the ending back.
        entry.name = QString::fromLocal8Bit(line.left(line.size() - 6));
        files.append(entry);
    }
    return true;
}

bool Protocol_Tarnix3::SendJobCommand(const char* verb, const QString& name)
{
    // The name becomes part of a console command, so it is checked before the text is built, and a
    // refused name sends nothing. For "box" and the verb "rm" the command is "rm /jobs/box.gcode".
    const QString problem = DeviceFileName::Problem(name);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Job name" << name << "refused:" << problem;
        return false;
    }
    return SendRawCommand(QByteArray(verb) + " /jobs/" + name.toLocal8Bit() + ".gcode", false);
}

bool Protocol_Tarnix3::RunStoredFile(const QString& name) { return SendJobCommand("M23", name); }
bool Protocol_Tarnix3::DeleteFileNamed(const QString& name) { return SendJobCommand("rm", name); }

bool Protocol_Tarnix3::RunStoredFileAt(int index)
{
    QVector<StoredFileEntry> files;
    // The index counts from 0 in the listing fetched just now, not in one the caller fetched
    // earlier.
    if (!ListFiles(files, false) || index < 0 || index >= files.size())
        return false;
    return RunStoredFile(files[index].name);
}

bool Protocol_Tarnix3::DeleteFile(int index)
{
    QVector<StoredFileEntry> files;
    if (!ListFiles(files, false) || index < 0 || index >= files.size())
        return false;
    return DeleteFileNamed(files[index].name);
}

bool Protocol_Tarnix3::DeleteAllFiles()
{
    QVector<StoredFileEntry> files;
    if (!ListFiles(files, false))
        return false;
    // Goes by name through a single listing, so deletions do not shift what is still to come. The
    // first failure ends the loop and earlier deletions stay done; an empty list gives true.
    for (const StoredFileEntry& entry : files) {
        if (!DeleteFileNamed(entry.name))
            return false;
    }
    return true;
}
