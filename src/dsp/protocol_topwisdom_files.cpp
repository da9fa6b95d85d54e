// The job files a Topwisdom controller keeps, and sending jobs to it.
#include "dsp/protocol_topwisdom.h"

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

constexpr int kTwNameWaitMs = 800;
constexpr int kTwNameLength = 8;
// With the two leading zero bytes a full packet is 1000 bytes long.
constexpr int kTwDataPerPacket = 998;

// Numbers are not range-checked here; DeleteFile and RunStoredFileAt reject a negative index
// before they build a command.
QByteArray TwCommand(quint8 a, quint8 b, std::initializer_list<int> numbers)
{
    QByteArray packet(2, '\0');
    packet.append(static_cast<char>(a));
    packet.append(static_cast<char>(b));
    for (int n : numbers)
        AppendRuida14(packet, static_cast<quint32>(n));
    return packet;
}

// The list ends at an empty name or at one that starts with FF or zero. The empty test has to come
// first, since the others read the first byte.
bool TwListEnds(const QByteArray& name)
{
    return name.isEmpty() || static_cast<quint8>(name[0]) == 0xFF || name[0] == 0;
}

// The texts reach translate as variables, which lupdate cannot collect; the QT_TRANSLATE_NOOP at
// each call is what gets them into the translation files.
QString TwText(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

} // namespace

// Sends the request, then reads the name from the connection in a separate step. On a network link
// the first successful read is taken as the whole answer; on other links reading goes on until the
// data ends in a zero byte or the time runs out.
bool Protocol_Topwisdom::ReadFileName(int position, QByteArray& name)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray reply;
    if (!link.connection || !TopwisdomSendWithAck(link, TwCommand(0xE1, 0x01, {position}), reply, 0))
        return false;
    name.clear();
    const bool network = link.IsNetwork();
    const DspTimer timer;
    while (timer.Elapsed() < kTwNameWaitMs) {
        const bool got = link.connection->Read(name);
        if (got && network)
            break;
        // The first four bytes are dropped below, so a zero among the first three must not end the
        // read.
        if (name.size() >= 4 && name.endsWith('\0'))
            break;
        if (!got)
            DspSleepMs(1);
    }
    // Silence after the request is a failure on serial and USB. On a network it yields an empty
    // name, which TwListEnds takes as the end of the list.
    if (!network && (name.isEmpty() || !name.endsWith('\0')))
        return false;
    name = name.mid(4);
    // PARTOUT plus its zero byte is 8 bytes, so the dot goes in at 4 and gives PART.OUT. The size
    // test leaves a bare OUT alone.
    if (name.size() > 4 && name.endsWith('\0') && name.mid(name.size() - 4, 3) == "OUT")
        name.insert(name.size() - 4, '.');
    return true;
}

// Entries are appended to what the caller passes in, and those read before a failure stay there. A
// name that cannot be read ends the list as a success, but a missing time record makes the whole
// call fail.
bool Protocol_Topwisdom::ListFiles(QVector<StoredFileEntry>& files, bool)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    CreateUploadProgress(100, TwText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "Getting file list...")));
    // Run as a lambda so that each early return still reaches the closing of the dialog.
    const bool done = [&] {
        if (keySearch && !Start())
            return false;
        // A controller that never ends its list is read up to its limit.
        for (int p = 0; p < kMostStoredFiles; ++p) {
            if (uploadProgress.dialog)
                uploadProgress.dialog->setValue(p);
            QByteArray name;
            if (!ReadFileName(p, name) || TwListEnds(name))
                return true;
            QByteArray reply;
            qint32 ms = 0;
            if (!TopwisdomSendWithAck(link, TwCommand(0xE1, 0x06, {p}), reply, kRecordLength) ||
                !DecodeRecordValue(reply, link.replyOffset, ms))
                return false;
            files.append(StoredFileEntry{StoredNameText(name), StoredFileTimeText(ms)});
        }
        return true;
    }();
    ::CloseUploadProgress(uploadProgress);
    return done;
}

// Compares names exactly, case included, in the form ReadFileName returns, so a stored name ending
// in OUT is matched with its dot. The position stays -1 when nothing matches, and a failed read
// looks the same as the end of the list.
bool Protocol_Topwisdom::FindFile(const QByteArray& wanted, int& position)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    position = -1;
    if (keySearch && !Start())
        return false;
    bool found = false;
    for (int p = 0; p < kMostStoredFiles && !found; ++p) {
        QByteArray name;
        if (!ReadFileName(p, name) || TwListEnds(name))
            break;
        // Drops the zero byte that ReadFileName keeps; the wanted name must come without one.
        name.chop(1);
        if (name == wanted) {
            position = p;
            found = true;
        } else if (uploadProgress.dialog) {
            uploadProgress.dialog->setValue(p);
        }
    }
    ::CloseUploadProgress(uploadProgress);
    return found;
}

bool Protocol_Topwisdom::DeleteFile(int index)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray reply;
    return index >= 0 && TopwisdomSendWithAck(link, TwCommand(0xE1, 0x00, {index, index}), reply, 0);
}

bool Protocol_Topwisdom::DeleteFileNamed(const QString& name)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    int position = -1;
    return FindFile(name.toLatin1(), position) && position >= 0 && DeleteFile(position);
}

// Deletes position 0 again and again, counting on the next file to move up. With three files the
// fourth pass reads an end mark and returns true. Unlike in ListFiles, a name that cannot be read
// is a failure here.
bool Protocol_Topwisdom::DeleteAllFiles()
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    if (keySearch && !Start())
        return false;
    CreateUploadProgress(100, TwText("TopwisdomProtocol", QT_TRANSLATE_NOOP("TopwisdomProtocol", "Deleting all files...")));
    const bool done = [&] {
        for (int k = 0; k < kMostStoredFiles; ++k) {
            if (uploadProgress.dialog)
                uploadProgress.dialog->setValue(k);
            QByteArray name;
            if (!ReadFileName(0, name))
                return false;
            if (TwListEnds(name))
                return true;
            if (!DeleteFile(0))
                return false;
        }
        return true;
    }();
    ::CloseUploadProgress(uploadProgress);
    return done;
}

bool Protocol_Topwisdom::RunStoredFileAt(int index)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray reply;
    return index >= 0 && TopwisdomSendWithAck(link, TwCommand(0xE1, 0x03, {index}), reply, 0);
}

bool Protocol_Topwisdom::RunStoredFile(const QString& name)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    int position = -1;
    return FindFile(name.toLatin1(), position) && position >= 0 && RunStoredFileAt(position);
}

int Protocol_Topwisdom::StartJob(const QByteArray& data, bool, bool)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    // A failed send can return with the dialog still open, so it is closed here whatever the
    // result.
    const int result = TopwisdomSendJobData(data, false);
    ::CloseUploadProgress(uploadProgress);
    return result;
}

int Protocol_Topwisdom::UploadFile(const QByteArray& data, bool, bool)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    ConnectionHold nested(link.connection, kHoldTimeoutMs, kDspSettleMs);
    int result = TopwisdomSendJobData(data, true);
    ::CloseUploadProgress(uploadProgress);
    // Without acknowledgements (serial, USB) only the file list tells
    // whether the file arrived.
    if (result == TransferDone && !link.IsNetwork()) {
        int position = -1;
        // lastTargetName holds the name as it was written into the job, cleaned and in capitals,
        // not as the user typed it.
        if (!FindFile(lastTargetName, position) || position < 0) {
            ReportMessage(TwText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "File upload failed")), 0);
            result = TransferFailed;
        }
    }
    // A cancelled transfer returns without sound or message.
    if (result == TransferFailed)
        PlayTransferErrorSound();
    if (result != TransferDone)
        return result;
    ReportMessage(TwText("TopwisdomProtocol", QT_TRANSLATE_NOOP("TopwisdomProtocol", "File upload succeeded")), 0);
    return TransferDone;
}

// The data comes by value because the name is written into it; the caller's bytes stay as they
// were.
int Protocol_Topwisdom::TopwisdomSendJobData(QByteArray data, bool upload)
{
    DspBusyGuard guard(busyDepth);
    DSP_TRACE << "sending" << data.size() << "bytes";
    QByteArray name = DefaultTargetName(kTwNameLength, false);
    bool overwrite = true;
    if (!PromptTargetFilename(this, TwText("TopWisdomProtocol", QT_TRANSLATE_NOOP("TopWisdomProtocol", "Enter a name for the target file")),
                              QCoreApplication::translate("TopWisdomProtocol", "Filename: ", "enter filename prompt"),
                              kTwNameLength, name, overwrite, false))
        return TransferCancelled;
    // At most eight characters are kept: part12345 becomes PART1234.
    name = PrintableAsciiName(name).toUpper().left(kTwNameLength);
    StoreTargetName(name);
    lastTargetName = name;
    // The job file's name field.
    if (data.size() >= 16) {
        // The field is bytes 8 to 15, hence the size test. Shorter names are filled up with zeros,
        // so nothing of an earlier name remains: LOGO takes 8 to 11 and 12 to 15 are cleared.
        for (int i = 0; i < kTwNameLength; ++i)
            data[8 + i] = i < name.size() ? name[i] : '\0';
    }
    const qint64 total = data.size();
    CreateUploadProgress(10000, TwText("TopWisdomProtocol", QT_TRANSLATE_NOOP("TopWisdomProtocol", "Sending %1 Kb"))
                                    .arg(QString::number(total / 1024.0, 'f', 2)));
    progress = 0.0f;
    const DspTimer timer;
    // Stays set for the whole transfer, including the start command. Each return from here on must
    // clear it and put progress back to -1.
    link.longWait = true;
    int packets = 0;
    // 2500 bytes go out as 998, 998 and 504, since mid shortens the last piece. The qMin below
    // keeps the sent count at 2500 rather than 2994, so progress ends at exactly 1.
    for (int from = 0; from < data.size(); from += kTwDataPerPacket) {
        QByteArray packet(2, '\0');
        packet.append(data.mid(from, kTwDataPerPacket));
        QByteArray reply;
        if (!TopwisdomSendWithAck(link, packet, reply, 0)) {
            link.longWait = false;
            progress = -1.0f;
            ReportMessage(TwText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "File send failed")), 0);
            return TransferFailed;
        }
        ++packets;
        const qint64 sent = qMin<qint64>(total, from + kTwDataPerPacket);
        progress = float(double(sent) / double(qMax<qint64>(1, total)));
        // Updates the bar once per 32 packets, about 31 KB, on its scale of 10000.
        if (packets % 32 == 0 && uploadProgress.dialog)
            uploadProgress.dialog->setValue(int(progress * 10000));
    }
    // At least one millisecond, so a very quick transfer does not divide by zero in the rate.
    const double seconds = qMax<qint64>(1, timer.Elapsed()) / 1000.0;
    ReportMessage(TwText("RuidaProtocol", QT_TRANSLATE_NOOP("RuidaProtocol", "File send successful: %1 Kb @ %2 Kb/sec"))
                      .arg(total / 1024)
                      .arg(QString::number(total / 1024.0 / seconds, 'f', 1)),
                  0);
    ::CloseUploadProgress(uploadProgress);
    // An upload ends here with the file stored; a job goes on to the start command.
    if (upload) {
        link.longWait = false;
        progress = -1.0f;
        return TransferDone;
    }
    QByteArray reply;
    QByteArray start(2, '\0');
    // The explicit length keeps the final zero byte in the command.
    start.append("\xE1\x04\xD1\x00", 4);
    const bool started = TopwisdomSendWithAck(link, start, reply, 0);
    link.longWait = false;
    progress = -1.0f;
    if (!started) {
        DSP_TRACE << "Job failed to start after sending";
        return TransferFailed;
    }
    return TransferDone;
}
