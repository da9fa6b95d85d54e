// The job files a Trocen controller keeps, and sending jobs to it.
#include "dsp/protocol_trocen.h"

#include "connections/connection.h"
#include "connections/connectionhold.h"
#include "devicecore/connectiontypeinfo.h"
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

namespace {

constexpr int kTrNameLength = 12;
// Names requested in one packet; each request takes four bytes, so a full batch is 4 + 40 * 4 =
// 164 bytes.
constexpr int kTrBatch = 40;
constexpr int kTrDataPerPacket = 1024;
constexpr int kTrListReplyLength = 4096;

const QByteArray kTrHeader("\x00\x00\x00\x01", 4);

// Lead, two command bytes, then each number in Ruida's 14-bit form, two groups of 7 bits. Numbers
// must therefore stay below 16384.
QByteArray TrCommand(quint8 a, quint8 b, std::initializer_list<int> numbers)
{
    QByteArray packet = kTrHeader;
    packet.append(static_cast<char>(a));
    packet.append(static_cast<char>(b));
    for (int n : numbers)
        AppendRuida14(packet, static_cast<quint32>(n));
    return packet;
}

QString TrText(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

} // namespace

bool Protocol_Trocen::ListFiles(QVector<StoredFileEntry>& files, bool)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    CreateUploadProgress(10000, TrText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "Getting file list...")));
    // The steps run in a lambda so that each early return still passes CloseUploadProgress below.
    const bool done = [&] {
        if (!link.IsOpen())
            return false;
        QByteArray reply;
        qint32 count = 0;
        // The count comes back as one register record: 4 bytes of acknowledgement plus 9 of record
        // make the 13 expected.
        if (!TrocenSendWithAck(link, kTrHeader + QByteArray("\xD7\x00\x04\x05", 4), reply, 13) ||
            !DecodeRecordValue(reply, link.replyOffset, count))
            return false;
        DSP_TRACE << "FileCount:" << count;
        // The count is the controller's word, so it is capped before it sets the number of
        // requests.
        const int n = CapStoredFileCount(count);
        // 100 files take three rounds, with f at 0, 40 and 80 and s at 40, 40 and 20. A failure in
        // a later round returns false after earlier names were already handed to files.
        for (int f = 0; f < n; f += kTrBatch) {
            const int s = qMin(n - f, kTrBatch);
            // 64-bit arithmetic keeps f * 10000 from overflowing. n is above 0 inside the loop, so
            // the division holds.
            if (uploadProgress.dialog)
                uploadProgress.dialog->setValue(int(qint64(f) * 10000 / n));
            QByteArray packet = kTrHeader;
            for (int i = 1; i <= s; ++i) {
                packet.append("\xE7\x01", 2);
                // The controller counts files from 1 while f and i - 1 count from 0: the second
                // batch starts by asking for 41.
                AppendUInt16BE(packet, static_cast<quint32>(f + i));
            }
            if (!TrocenSendWithAck(link, packet, reply, kTrListReplyLength) || reply.isEmpty())
                return false;
            ParseTrocenNameBatch(reply, link.replyOffset, f, s, files);
        }
        return true;
    }();
    CloseUploadProgress();
    return done;
}

bool Protocol_Trocen::DeleteFile(int index)
{
    if (!connection || index < 0)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    QByteArray reply;
    // The file number is sent twice, one higher than the index: index 0 sends 1 and 1.
    // DeleteAllFiles uses the same two command bytes with zeros for both numbers, so a number of 0
    // must never come from here; the check on index prevents it.
    return TrocenSendWithAck(link, TrCommand(0xE7, 0x00, {index + 1, index + 1}), reply, 4);
}

// Deletes nothing and reports failure; files are addressed by index, through DeleteFile.
bool Protocol_Trocen::DeleteFileNamed(const QString&)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    CloseUploadProgress();
    return false;
}

bool Protocol_Trocen::DeleteAllFiles()
{
    if (!connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    QByteArray reply;
    return TrocenSendWithAck(link, kTrHeader + QByteArray("\xE7\x00\x00\x00\x00\x00", 6), reply, 4);
}

bool Protocol_Trocen::RunStoredFileAt(int index)
{
    if (!connection || index < 0)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    QByteArray reply;
    // Index 0 runs the controller's file 1, the same shift as in DeleteFile.
    return TrocenSendWithAck(link, TrCommand(0xE7, 0x03, {index + 1}), reply, 4);
}

bool Protocol_Trocen::RunStoredFile(const QString&)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    CloseUploadProgress();
    return false;
}

int Protocol_Trocen::StartJob(const QByteArray& data, bool transformed, bool)
{
    // TrocenSendJobData leaves the progress dialog open when a packet fails, so both of its
    // callers close it afterwards.
    const int result = TrocenSendJobData(data, transformed, false);
    CloseUploadProgress();
    return result;
}

int Protocol_Trocen::UploadFile(const QByteArray& data, bool transformed, bool)
{
    int result = TrocenSendJobData(data, transformed, true);
    CloseUploadProgress();
    // Without acknowledgements (serial, USB) only the file list tells
    // whether the file arrived.
    if (result == TransferDone && !link.IsNetwork()) {
        QVector<StoredFileEntry> files;
        bool found = false;
        // A list that cannot be read leaves found false and so counts as a failed upload. The name
        // compared is the shortened, upper-case one that was really sent.
        if (ListFiles(files, false)) {
            for (const StoredFileEntry& f : files)
                found |= f.name.toLatin1() == lastTargetName;
        }
        if (!found) {
            ReportMessage(TrText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "File upload failed")), 0);
            result = TransferFailed;
        }
    }
    if (result == TransferFailed) {
        PlayTransferErrorSound();
        return TransferFailed;
    }
    if (result == TransferCancelled)
        return TransferCancelled;
    ReportMessage(TrText("TrocenProtocol", QT_TRANSLATE_NOOP("TrocenProtocol", "File upload succeeded")), 0);
    return TransferDone;
}

// The data comes by value because the transform below works in place; the caller's bytes stay as
// they were. Only an upload asks for a name; a direct job uses a fixed one and is started at the
// end.
int Protocol_Trocen::TrocenSendJobData(QByteArray data, bool transformed, bool upload)
{
    if (!connection)
        return TransferFailed;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    DSP_TRACE << "sending" << data.size() << "bytes";
    if (transformed)
        TrocenXorBuffer(link.Key(), data);
    qint32 status = 0;
    if (!link.IsOpen() || !ReadStatus(status))
        return TransferFailed;
    // Only bit 0 blocks a transfer: a status of 2 passes here, though WriteRegisters would refuse
    // it.
    if (status & 1) {
        DSP_TRACE << "Controller busy";
        return TransferFailed;
    }
    QByteArray name = "KESTRELUX";
    if (upload) {
        name = DefaultTargetName(kTrNameLength, true);
        bool overwrite = true;
        if (!PromptTargetFilename(this, TrText("TrocenProtocol", QT_TRANSLATE_NOOP("TrocenProtocol", "Enter a name for the target file")),
                                  QCoreApplication::translate("TrocenProtocol", "Filename: ", "filename prompt"),
                                  kTrNameLength, name, overwrite, false))
            return TransferCancelled;
        // Cut to what the header can hold, so "bracket_left_2" is stored as BRACKET_LEFT.
        // UploadFile later looks for exactly this form in the file list.
        name = PrintableAsciiName(name).toUpper().left(kTrNameLength);
        StoreTargetName(name);
    }
    lastTargetName = name;
    // The name travels twice: as text with a closing zero, then as three 32-bit words over its
    // zero-padded 12 bytes.
    QByteArray header = kTrHeader + QByteArray("\xE7\x02\xE8\x01", 4) + name + QByteArray(1, '\0');
    QByteArray padded = name.left(kTrNameLength);
    padded.append(QByteArray(kTrNameLength - padded.size(), '\0'));
    for (int w = 0; w < 3; ++w) {
        // Four characters per word, the first in the top byte: "KEST" gives 0x4B455354. The quint8
        // casts keep a byte above 0x7F from spreading its sign over the word.
        const quint32 word = quint32(quint8(padded[4 * w])) << 24 | quint32(quint8(padded[4 * w + 1])) << 16 |
                             quint32(quint8(padded[4 * w + 2])) << 8 | quint8(padded[4 * w + 3]);
        AppendRuidaUInt35(header, word);
    }
    QByteArray reply;
    if (!TrocenSendWithAck(link, header, reply, 4))
        return TransferFailed;

    const qint64 total = data.size();
    CreateUploadProgress(10000, TrText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "Sending %1 Kb"))
                                    .arg(QString::number(total / 1024.0, 'f', 2)));
    progress = 0.0f;
    const DspTimer timer;
    // Holds for the data packets alone; both ways out of the loop must reset it, along with
    // progress.
    link.longWait = true;
    const bool numbered = link.connection->GetTypeKey() == kConnUDP;
    int packets = 0;
    // 2500 bytes go out as 1024, 1024 and 452. The qMin below stops the last step at 2500 instead
    // of 3072, so progress ends at 1.
    for (int from = 0; from < data.size(); from += kTrDataPerPacket) {
        QByteArray packet(2, '\0');
        // Over UDP the two zero bytes are followed by a packet number starting at 1; on other
        // links the data follows the zeros directly.
        if (numbered)
            AppendUInt16BE(packet, static_cast<quint32>(packets + 1));
        packet.append(data.mid(from, kTrDataPerPacket));
        if (!TrocenSendWithAck(link, packet, reply, 4)) {
            link.longWait = false;
            progress = -1.0f;
            ReportMessage(TrText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "File send failed")), 0);
            return TransferFailed;
        }
        ++packets;
        progress = float(double(qMin<qint64>(total, from + kTrDataPerPacket)) / double(qMax<qint64>(1, total)));
        if (packets % 16 == 0 && uploadProgress.dialog)
            uploadProgress.dialog->setValue(int(progress * 10000));
    }
    DSP_TRACE << "Done";
    // At least 1 ms is assumed, so a very short transfer does not divide by zero in the rate.
    const double seconds = qMax<qint64>(1, timer.Elapsed()) / 1000.0;
    ReportMessage(TrText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "File send successful: %1 Kb @ %2 Kb/sec"))
                      .arg(total / 1024)
                      .arg(QString::number(total / 1024.0 / seconds, 'f', 1)),
                  0);
    CloseUploadProgress();
    link.longWait = false;
    progress = -1.0f;
    // An upload ends with the file stored. A direct job needs this further command to run, and its
    // failure fails the whole call although the data has arrived.
    if (!upload && !TrocenSendPacket(link, kTrHeader + QByteArray("\xD8\x43", 2))) {
        DSP_TRACE << "Job failed to start after sending";
        return TransferFailed;
    }
    return TransferDone;
}
