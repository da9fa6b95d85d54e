/*
 * Reads and writes the controller's settings as register records. A read asks for a fixed list of
 * registers in one packet, and DspSettingsCodec turns the parsed answers into a map of setting
 * keys. That map is kept in lastReadSettings, which a later write hands to the codec together with
 * the new values, so a read has to come before a write for the settings to count as reported. A
 * successful write updates the same map.
 */
#include "dsp/protocol_topwisdom.h"

#include "connections/connectionhold.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspsettingscodec.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "dsp/topwisdomsettingstable.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <iterator>

namespace {

// The registers of the bulk settings read, in order. The key speed (536)
// and the protection word (4) come last: without them their rows of the
// table would never be shown.
const quint16 kTopwisdomSettingRegisters[] = {
    521, 522, 535, 529, 530, 531, 518, 1,   10,   11, 12, 32, 33, 35, 36, 37,   38, 40, 1060, 48,
    49,  51,  52,  53,  54,  56,  1076, 64, 65,   67, 68, 69, 70, 72, 1092, 80, 81, 83, 84,   85,
    86,  88,  1108, 96, 97,  99,  100,  101, 102, 104, 1124, 16, 17, 18, 19, 22, 512, 532, 23, 536, 4};
constexpr quint8 kTopwisdomRecordTag = 0xD4;
constexpr int kTopwisdomRecordLength = 9;

void SetTopwisdomProgress(const UploadProgress& progress, int value)
{
    if (progress.dialog)
        progress.dialog->setValue(value);
}

} // namespace

void Protocol_Topwisdom::GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table)
{
    table.clear();
    DspSettingsCodec(TopwisdomSettingsTable(), DspModelScope{}).AppendRows(table);
}

bool Protocol_Topwisdom::ReadRegisters(RegisterValueList& list)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    list.clear();
    CreateUploadProgress(3, QCoreApplication::translate("RuidaProtocol", "Reading controller settings..."));
    // Two zero bytes lead the packet, then four bytes per register: the tag, 00 for a read, and
    // the number high byte first. Register 521 (0x0209) becomes D4 00 02 09.
    QByteArray packet(2, '\0');
    for (quint16 reg : kTopwisdomSettingRegisters) {
        packet.append(static_cast<char>(kTopwisdomRecordTag));
        packet.append('\0');
        AppendUInt16BE(packet, reg);
    }
    SetTopwisdomProgress(uploadProgress, 1);
    SetTopwisdomProgress(uploadProgress, 2);
    QByteArray reply;
    // Each register is answered with a 9-byte record, so the 61 registers of the table need 549
    // bytes. Adding a register raises this by itself.
    const int expected = static_cast<int>(std::size(kTopwisdomSettingRegisters)) * kTopwisdomRecordLength;
    if (!TopwisdomSendWithAck(link, packet, reply, expected)) {
        ::CloseUploadProgress(uploadProgress);
        return false;
    }
    list = ParseRegisterRecords(reply, 0, kTopwisdomRecordTag);
    ::CloseUploadProgress(uploadProgress);
    return true;
}

bool Protocol_Topwisdom::ReadFirmwareSettings(QMap<int, QVariant>& values)
{
    RegisterValueList list;
    if (!ReadRegisters(list))
        return false;
    DspSettingsCodec(TopwisdomSettingsTable(), DspModelScope{}).Decode(list, values);
    // Replaces the whole baseline. A failed read has returned above and leaves the earlier one in
    // place.
    lastReadSettings = values;
    return true;
}

bool Protocol_Topwisdom::WriteRegisters(const RegisterValueList& list)
{
    // Nothing to write counts as success, and the connection is not touched.
    if (list.isEmpty())
        return true;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray packet(2, '\0');
    for (const RegisterValue& rv : list) {
        packet.append(static_cast<char>(kTopwisdomRecordTag));
        // 01 in the second byte marks a write; the read request has 00 there.
        packet.append('\x01');
        AppendUInt16BE(packet, static_cast<quint32>(rv.Register));
        // The controller takes the word twice.
        AppendRuidaInt35(packet, rv.Value);
        AppendRuidaInt35(packet, rv.Value);
    }
    QByteArray reply;
    return TopwisdomSendWithAck(link, packet, reply, 0);
}

bool Protocol_Topwisdom::WriteFirmwareSettings(const QMap<int, QVariant>& values)
{
    const DspSettingsCodec codec(TopwisdomSettingsTable(), DspModelScope{});
    RegisterValueList list;
    QString error;
    QList<int> skipped;
    // An encoding error ends the call before anything is sent. Skipped keys do not: they are
    // reported below and the remaining registers are still written.
    if (!codec.Encode(values, lastReadSettings, list, error, &skipped)) {
        ReportMessage(error, 0);
        return false;
    }
    if (!skipped.isEmpty()) {
        QStringList keys;
        for (int key : skipped)
            keys.append(QString::number(key));
        ReportMessage(QCoreApplication::translate("RuidaProtocol",
                                                  "Settings not written (this controller did not report them): %1")
                          .arg(keys.join(QStringLiteral(", "))),
                      0);
    }
    if (!WriteRegisters(list))
        return false;
    // Decodes the registers just sent back into setting keys, so the baseline holds them in the
    // same form as after a read. They are merged in one by one, and keys that were not written
    // keep their last read value.
    QMap<int, QVariant> written;
    codec.Decode(list, written);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        lastReadSettings.insert(it.key(), it.value());
    return true;
}
