// The job files a Ruida controller keeps: listing, looking up, deleting,
// running and having their running time computed.
#include "dsp/protocol_ruida.h"

#include "connections/connection.h"
#include "connections/connectionhold.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dsplinkclock.h"
#include "dsp/dspstoredfiles.h"
#include "dsp/dsptrace.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {

// Settings used for the stored files. The time of file i is at 0x0710 + i with i starting at 1, so
// the first file's time is at 0x0711. The last one is the identity setting, used here just to see
// whether the controller answers.
constexpr int kFilesCountSetting = 0x0405;
constexpr int kFilesTimeSetting = 0x0710;
constexpr int kFilesAliveSetting = 0x057E;

QString FilesText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

// Builds the unscrambled command; number is the controller's own count, which starts at 1, while
// the public methods take an index from 0.
QByteArray FilesCommand(quint8 second, int number)
{
    QByteArray plain;
    plain.append(static_cast<char>(0xE8));
    plain.append(static_cast<char>(second));
    AppendRuida14(plain, static_cast<quint32>(number));
    return plain;
}

} // namespace

// Takes the plain command, puts two bytes in front of it and scrambles the packet with the current
// key. A probe must therefore have settled the key before this is called.
bool Protocol_Ruida::SendCommand(const QByteArray& plain)
{
    QByteArray packet(2, '\0');
    packet.append(plain);
    RuidaScramblePacket(link.Key(), packet);
    return RuidaSendWithAck(link, packet);
}

// Runs the full Start() if no key is known yet. With idle set it also demands that no job is
// running; listing passes false and so works during a job.
bool Protocol_Ruida::FilePreChecks(bool idle)
{
    if (keySearch && !Start())
        return false;
    if (!RuidaProbe())
        return false;
    if (!idle)
        return true;
    quint32 status = 0;
    return ReadMachineStatus(status) && !(status & 1);
}

bool Protocol_Ruida::ListFiles(QVector<StoredFileEntry>& files, bool withTimes)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    CreateUploadProgress(10000, FilesText(QT_TRANSLATE_NOOP("RuidaProtocol", "Getting file list...")), false);
    // The work sits in a lambda so that each early return still reaches CloseUploadProgress().
    // Entries read before a failure stay in files.
    const bool done = [&] {
        if (!FilePreChecks(false))
            return false;
        qint32 count = 0;
        if (!RuidaReadSetting(link, kFilesCountSetting, count))
            return false;
        const int n = CapStoredFileCount(count);
        for (int i = 1; i <= n; ++i) {
            // Scaled to the dialog's 10000 steps: file 1 of 4 shows 2500. The 64-bit product
            // cannot overflow, and n is at least 1 inside the loop.
            if (uploadProgress.dialog)
                uploadProgress.dialog->setValue(int(qint64(i) * 10000 / n));
            QByteArray reply;
            if (!SendCommand(FilesCommand(0x01, i)) || !RuidaReadTextReply(link, reply) || reply.size() < 5)
                return false;
            StoredFileEntry entry;
            entry.name = StoredNameText(reply.mid(4));
            if (withTimes) {
                qint32 ms = 0;
                if (!RuidaReadSetting(link, kFilesTimeSetting + i, ms))
                    return false;
                entry.info = StoredFileTimeText(ms);
            }
            files.append(entry);
        }
        return true;
    }();
    CloseUploadProgress();
    return done;
}

// The return value tells whether the search ran without error, and position whether the name was
// found: a missing file gives true with -1. Leaving early keeps the progress dialog open, so
// callers close it themselves.
bool Protocol_Ruida::FindFile(const QByteArray& name, int& position)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    CreateUploadProgress(10000, FilesText(QT_TRANSLATE_NOOP("RuidaProtocol", "Looking for file...")), false);
    position = -1;
    if (!FilePreChecks(true))
        return false;
    QByteArray reply;
    if (!RuidaRequestSetting(link, kFilesAliveSetting) || !RuidaReadReply(link, reply, kRecordLength))
        return false;
    if (!Start())
        return false;
    qint32 count = 0;
    if (!RuidaReadSetting(link, kFilesCountSetting, count))
        return false;
    const int n = CapStoredFileCount(count);
    for (int i = 1; i <= n; ++i) {
        if (!SendCommand(FilesCommand(0x01, i)) || !RuidaReadTextReply(link, reply) || reply.size() < 5)
            return false;
        // Drops four leading bytes and the closing one: a reply of 10 bytes leaves a name of 5.
        // The comparison is exact, including upper and lower case.
        const QByteArray stored = reply.mid(4, reply.size() - 5);
        if (stored == name) {
            // The controller counts from 1, the callers from 0.
            position = i - 1;
            return true;
        }
        if (uploadProgress.dialog)
            uploadProgress.dialog->setValue(int(qint64(i) * 10000 / n));
    }
    CloseUploadProgress();
    return true;
}

bool Protocol_Ruida::DeleteFile(int index)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    // The check on index matters: -1 would become file number 0, which is what DeleteAllFiles()
    // sends.
    if (index < 0 || !FilePreChecks(true))
        return false;
    // The number goes in twice: index 2 sends 3 and 3.
    QByteArray command = FilesCommand(0x00, index + 1);
    AppendRuida14(command, static_cast<quint32>(index + 1));
    if (!SendCommand(command))
        return false;
    const DspTimer sinceAck;
    CreateUploadProgress(1000, FilesText(QT_TRANSLATE_NOOP("RuidaProtocol", "Waiting for file deletion...")), true);
    bool cancelled = false;
    bool answered = false;
    // The acknowledgement alone does not end the wait. The controller is asked every 250 ms until
    // it answers again, the user cancels, the link closes or kDeletionWaitMs has passed; only an
    // answer counts as success.
    for (;;) {
        if (uploadProgress.dialog)
            uploadProgress.dialog->setValue(500);
        DspSleepMs(250);
        if (uploadProgress.dialog)
            uploadProgress.dialog->setValue(501);
        QByteArray reply;
        if (RuidaRequestSetting(link, kFilesAliveSetting) && RuidaReadReply(link, reply, kRecordLength)) {
            answered = true;
            break;
        }
        if (uploadProgress.dialog && uploadProgress.dialog->wasCanceled()) {
            cancelled = true;
            break;
        }
        if (!link.IsOpen() || sinceAck.Elapsed() >= kDeletionWaitMs)
            break;
    }
    CloseUploadProgress();
    if (!answered)
        DSP_TRACE << "File deletion not confirmed; cancelled:" << cancelled;
    // A controller that never came back may not have deleted the file.
    return answered;
}

bool Protocol_Ruida::DeleteFileNamed(const QString& name)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    int position = -1;
    const bool found = FindFile(name.toLatin1(), position);
    CloseUploadProgress();
    // Both tests are needed, since FindFile() also returns true for a name that is not stored.
    return found && position >= 0 && DeleteFile(position);
}

bool Protocol_Ruida::DeleteAllFiles()
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!FilePreChecks(true))
        return false;
    // File number 0 in both places stands for all files; single files start at 1.
    return SendCommand(QByteArray("\xE8\x00\x00\x00\x00\x00", 6));
}

bool Protocol_Ruida::RunStoredFileAt(int index)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (index < 0 || !FilePreChecks(true))
        return false;
    // The index check above keeps the number sent at 1 or more.
    return SendCommand(FilesCommand(0x03, index + 1));
}

bool Protocol_Ruida::RunStoredFile(const QString& name)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    // The name is turned into a position first, and RunStoredFileAt() then does its own checks
    // again, so a job started meanwhile makes it refuse.
    int position = -1;
    const bool found = FindFile(name.toLatin1(), position);
    CloseUploadProgress();
    return found && position >= 0 && RunStoredFileAt(position);
}

bool Protocol_Ruida::CalcStoredFileTime(int index)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (index < 0 || !FilePreChecks(true))
        return false;
    // Only asks for the calculation; the time itself is read by ListFiles() when withTimes is set.
    return SendCommand(FilesCommand(0x04, index + 1));
}

bool Protocol_Ruida::CalcStoredFileTimeByName(const QString& name)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    int position = -1;
    const bool found = FindFile(name.toLatin1(), position);
    CloseUploadProgress();
    return found && position >= 0 && CalcStoredFileTime(position);
}
