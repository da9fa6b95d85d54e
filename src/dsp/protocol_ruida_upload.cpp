// Sending a job to a Ruida controller: to run at once, or to store under a
// name (and maybe run), in acknowledged packets with pacing and progress.
#include "dsp/protocol_ruida.h"

#include "connections/connection.h"
#include "connections/connectionhold.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dsplinkclock.h"
#include "dsp/dspstoredfiles.h"
#include "dsp/dsptrace.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "gcode/transfererrorsound.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <deque>

namespace {

constexpr int kUploadFreeMemorySetting = 0x0407;
constexpr int kUploadFileCountSetting = 0x0405;
constexpr int kUploadIdentitySetting = 0x057E;
constexpr int kUploadAfterIdentitySetting = 0x0B12;
constexpr int kUploadNameLength = 8;
constexpr int kUploadDeleteRounds = 8;
// Eight rounds of this length give the controller at least two seconds to delete a file.
constexpr int kUploadDeleteRoundMs = 250;
// The window includes the packet about to go out, so the sender remembers the seven before it.
constexpr int kUploadPaceWindow = 8;
constexpr int kUploadPaceSleepMs = 5;
// A packet the controller rejected is sent this many times more before the
// upload fails; one damaged datagram must not cost the whole job.
constexpr int kUploadRejectedResends = 3;

QString UploadText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

// The length is given because the middle byte is zero and would otherwise end the string.
const QByteArray kUploadEndOfFile("\xE7\x00\xD7", 3);

} // namespace

// Gives the packet size including its two leading bytes, so an upload packet carries up to 1398
// bytes of data. The order of the tests matters: an upload ignores model and link, and model 7
// ignores the link.
int RuidaChunkSize(bool upload, int modelCode, int connectionType)
{
    if (upload)
        return 1400;
    if (modelCode == 7)
        return 1012;
    if (connectionType == kConnSerial || connectionType == kConnCDM)
        return 997;
    return 1002;
}

// Returns how many bytes from position from go into the next packet, at most room. Uploads are cut
// anywhere; a job that runs at once is cut between commands.
int RuidaNextPacketLength(const QByteArray& data, int from, int room, bool upload)
{
    const int left = data.size() - from;
    if (upload || left <= 0)
        return qMin(left, room);
    // Whole commands: each runs to the next byte with bit 7 set.
    int end = from;
    // Adds one command at a time while it still fits. With room 5, a command of 3 bytes followed
    // by one of 4 gives 3, because both together would need 7.
    while (end < data.size()) {
        int next = end + 1;
        while (next < data.size() && !(static_cast<quint8>(data[next]) & 0x80))
            ++next;
        if (next - from > room)
            break;
        end = next;
    }
    // A single command longer than a packet goes out in raw pieces, as an
    // upload does; the controller joins them.
    if (end == from)
        return qMin(left, room);
    return end - from;
}

// Runs the job without storing it, so there is no file name and no end-of-file command on success.
// The progress display is closed here for the early returns too.
int Protocol_Ruida::StartJob(const QByteArray& data, bool transformed, bool)
{
    const int result = RuidaSendJobData(data, transformed, false, false);
    CloseUploadProgress();
    return result;
}

// Stores the job under a name. Who ends the file depends on run: RuidaSendJobData does it when the
// job is to be started, otherwise it happens here.
int Protocol_Ruida::UploadFile(const QByteArray& data, bool transformed, bool run)
{
    if (!connection)
        return TransferFailed;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    const int result = RuidaSendJobData(data, transformed, true, run);
    CloseUploadProgress();
    if (result == TransferDone) {
        if (run)
            return TransferDone;
        // The pending data gets up to a second to leave first, since the end of the file must not
        // overtake it.
        link.connection->WaitForPendingWrites(1000);
        if (!SendCommand(kUploadEndOfFile)) {
            ReportMessage(UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "File upload failed")), 0);
            return TransferFailed;
        }
        return TransferDone;
    }
    // Cancelling gives the message without the sound.
    if (result == TransferFailed)
        PlayTransferErrorSound();
    ReportMessage(UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "File upload failed")), 0);
    return result;
}

// Checks the controller, settles the file name for an upload, sends the packets and, if asked,
// starts the stored file. data is a copy, because it may be unscrambled in place.
int Protocol_Ruida::RuidaSendJobData(QByteArray data, bool transformed, bool upload, bool runAfter)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    // The plain bytes are needed here: packets are split at bytes with bit 7 set, and each packet
    // is scrambled again as it is sent.
    if (transformed)
        RuidaUnscrambleBuffer(link.Key(), data);
    if (!link.IsOpen() || !RuidaProbe())
        return TransferFailed;
    quint32 status = 0;
    if (!ReadMachineStatus(status) || (status & 1))
        return TransferFailed;

    qint32 freeBytes = 0;
    if (!RuidaReadSetting(link, kUploadFreeMemorySetting, freeBytes))
        return TransferFailed;
    // Low memory is a question and not an error, as overwriting may free the space. Declining
    // cancels the transfer.
    if (freeBytes < data.size()) {
        PlayTransferErrorSound();
        const QString text =
            UploadText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                        "Your file is %1 Kb, but your controller has only %2 Kb free.  Continue?\n\n(If "
                                        "you are overwriting a file of the same size it is likely safe to ignore this)"))
                .arg(QString::number(data.size() / 1024.0, 'f', 1), QString::number(freeBytes / 1024.0, 'f', 1));
        if (!ShowMessageBox(UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "Possible low controller memory")), text,
                            true, true))
            return TransferCancelled;
    }
    qint32 fileCount = 0;
    qint32 ignored = 0;
    QByteArray reply;
    // The third reply is read as a raw record of kRecordLength bytes. It has to be taken off the
    // link, or the next request could receive it as its own answer.
    if (!RuidaReadSetting(link, kUploadFileCountSetting, fileCount) || !RuidaReadSetting(link, kUploadIdentitySetting, ignored) ||
        !RuidaRequestSetting(link, kUploadAfterIdentitySetting) || !RuidaReadReply(link, reply, kRecordLength) ||
        !RuidaProbe())
        return TransferFailed;

    QByteArray name;
    if (upload) {
        name = DefaultTargetName(kUploadNameLength, true);
        bool overwrite = true;
        if (deviceProfile)
            deviceProfile->GetBool(QStringLiteral("overwriteFileByDefault"), overwrite);
        if (!PromptTargetFilename(
                this, UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "Enter a name for the target file")),
                QCoreApplication::translate("RuidaProtocol", "Filename: ", "enter filename prompt"), kUploadNameLength, name,
                overwrite, true))
            return TransferCancelled;
        // Stored just when it is on; a choice to be asked about overwriting does not change the
        // profile here.
        if (overwrite && deviceProfile)
            deviceProfile->SetBool(QStringLiteral("overwriteFileByDefault"), true);
        // Cut down after the prompt, whatever was typed: longname01 becomes LONGNAME. If nothing
        // printable is left, the upload counts as cancelled.
        name = PrintableAsciiName(name).toUpper().left(kUploadNameLength);
        if (name.isEmpty())
            return TransferCancelled;
        StoreTargetName(name);

        int position = -1;
        // Two results to keep apart: looked tells whether the search worked, and a negative
        // position after a working search means the name is free.
        const bool looked = FindFile(name, position);
        CloseUploadProgress();
        if (!looked || !Start())
            return TransferFailed;
        if (position < 0) {
            // Tested for a new name alone, since replacing a file does not raise the count.
            if (fileCount >= kMostStoredFiles) {
                PlayTransferErrorSound();
                ShowMessageBox(UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "Too many files")),
                               UploadText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                                           "Your controller has 99 files stored, and will reject new "
                                                           "files unless some are deleted.")),
                               false, true);
                return TransferCancelled;
            }
        } else {
            if (!overwrite &&
                !ShowMessageBox(UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "Overwrite?")),
                                UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "File exists already - overwrite it?")),
                                true, true))
                return TransferCancelled;
            // The file is deleted before it is sent again. position counts from 0 and the command
            // from 1, so position 4 is sent as 5, twice.
            QByteArray command("\xE8\x00", 2);
            AppendRuida14(command, static_cast<quint32>(position + 1));
            AppendRuida14(command, static_cast<quint32>(position + 1));
            if (!SendCommand(command))
                return TransferFailed;
            bool back = false;
            // Each round sleeps before it probes; a controller that has not answered after the
            // last round fails the upload.
            for (int round = 0; round < kUploadDeleteRounds && !back; ++round) {
                DspSleepMs(kUploadDeleteRoundMs);
                back = RuidaProbe();
                DSP_TRACE << "Waiting for the deletion, round" << round << back;
            }
            if (!back)
                return TransferFailed;
        }
        // Opens the file on the controller and must go out before the first data packet. The name
        // is closed by a zero byte.
        QByteArray begin("\xE8\x02\xE7\x01", 4);
        begin.append(name);
        begin.append('\0');
        if (!SendCommand(begin))
            return TransferFailed;
    }

    const int chunk = RuidaChunkSize(upload, controllerModel, link.connection->GetTypeKey());
    const qint64 total = data.size();
    // The display runs to 10000, so a progress of 0.25 shows as 2500.
    CreateUploadProgress(10000,
                         UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "Sending %1 Kb"))
                             .arg(QString::number(total / 1024.0, 'f', 2)),
                         false);
    progress = 0.0f;
    const DspTimer timer;
    // Set for the packet loop alone; the failure branch and the normal end both have to clear it.
    link.fileTransfer = true;
    // In bytes per millisecond, so 600 is about 600 kB per second.
    const int paceLimit = link.IsNetwork() ? 600 : 300;
    std::deque<std::pair<int, qint64>> recent;
    int from = 0;
    int packets = 0;
    qint64 remaining = total;
    while (from < data.size()) {
        // The two bytes put in front of the data are part of the chunk size, hence the
        // subtraction.
        const int length = RuidaNextPacketLength(data, from, chunk - 2, upload);
        QByteArray packet(2, '\0');
        packet.append(data.constData() + from, length);
        RuidaScramblePacket(link.Key(), packet);
        // No eight packets in a row go out faster than the link takes them.
        if (int(recent.size()) == kUploadPaceWindow - 1) {
            // Eight packets of 1400 bytes are 11200 bytes, which at 600 per millisecond must span
            // at least 19 ms from the oldest one remembered.
            qint64 bytes = packet.size();
            for (const auto& r : recent)
                bytes += r.first;
            // Bounded at 1000 sleeps of 5 ms, about five seconds, after which the packet goes out
            // anyway. A span of 0 is not divided by.
            for (int i = 0; i < 1000; ++i) {
                const qint64 span = DspNowMs() - recent.front().second;
                if (span > 0 && double(bytes) / double(span) <= paceLimit)
                    break;
                DspSleepMs(kUploadPaceSleepMs);
            }
        }
        bool rejected = false;
        bool acked = RuidaSendWithAck(link, packet, rejected);
        // Resends are for rejected packets, up to four sends in total. A packet that gets no
        // acknowledgement without being rejected fails the transfer at once.
        for (int resend = 0; !acked && rejected && resend < kUploadRejectedResends; ++resend) {
            DSP_TRACE << "Packet" << packets + 1 << "rejected; sending it again";
            acked = RuidaSendWithAck(link, packet, rejected);
        }
        if (!acked) {
            // The transfer state is cleared before the end-of-file command goes out. Its result is
            // ignored, as the upload has failed already.
            link.fileTransfer = false;
            progress = -1.0f;
            ReportMessage(UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "File send failed")), 0);
            SendCommand(kUploadEndOfFile);
            return TransferFailed;
        }
        // Advances after the acknowledgement, so from marks what the controller has accepted.
        from += length;
        ++packets;
        remaining -= length;
        progress = total > 0 ? float(1.0 - double(remaining) / double(total)) : 1.0f;
        recent.emplace_back(packet.size(), DspNowMs());
        if (int(recent.size()) > kUploadPaceWindow - 1)
            recent.pop_front();
        if (packets % 128 == 0 && uploadProgress.dialog) {
            // With 400000 of 1000000 bytes sent in 2000 ms the rate is 200000 per second, and the
            // 600000 left show as 00:03. The lower bounds of 1 prevent a division by zero.
            const double perSecond = double(total - remaining) * 1000.0 / double(qMax<qint64>(1, timer.Elapsed()));
            const qint64 left = qRound64(double(remaining) / qMax(1.0, perSecond));
            uploadProgress.dialog->setLabelText(UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "Sending %1 Kb - %2:%3"))
                                                    .arg(total / 1024.0)
                                                    .arg(left / 60, 2, 10, QLatin1Char('0'))
                                                    .arg(left % 60, 2, 10, QLatin1Char('0')));
        }
        if (packets % 16 == 0 && uploadProgress.dialog)
            uploadProgress.dialog->setValue(int(progress * 10000));
    }
    // At least one millisecond, so that a very short or empty job still gives a finite rate.
    const double seconds = qMax<qint64>(1, timer.Elapsed()) / 1000.0;
    const QString sent = UploadText(QT_TRANSLATE_NOOP("RuidaProtocol", "File send successful: %1 Kb @ %2 Kb/sec"))
                             .arg(total / 1024)
                             .arg(QString::number(total / 1024.0 / seconds, 'f', 1));
    DSP_TRACE.noquote() << sent << "in" << packets << "packets";
    ReportMessage(sent, 0);
    CloseUploadProgress();
    link.fileTransfer = false;
    // Outside the 0 to 1 range that a running transfer uses.
    progress = -1.0f;

    // The file must be ended before it can be started, so the end-of-file command goes out here
    // and not in UploadFile.
    if (upload && runAfter) {
        link.connection->WaitForPendingWrites(2000);
        if (!SendCommand(kUploadEndOfFile))
            return TransferFailed;
        int position = -1;
        // The position is looked up afresh, since the one found earlier belonged to the replaced
        // file or did not exist. A name that is not found now fails the transfer.
        const bool looked = FindFile(name, position);
        CloseUploadProgress();
        if (!looked || position < 0)
            return TransferFailed;
        return RunStoredFileAt(position) ? TransferDone : TransferFailed;
    }
    return TransferDone;
}
