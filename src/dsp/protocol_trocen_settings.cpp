/*
 * Reads and writes the controller's settings as register records and translates them to keyed
 * values through DspSettingsCodec. A read sends one packet asking for all listed registers, parses
 * the reply into a RegisterValueList and decodes that. The decoded values are kept in
 * lastReadSettings, which a later write hands to the encoder, so a read should come before a
 * write. The simulator settings are drawn from a fresh read.
 */
#include "dsp/protocol_trocen.h"

#include "connections/connectionhold.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspsettingscodec.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "dsp/trocensettingstable.h"
#include "planning/simulatorsettings.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <iterator>

namespace {

// The registers of the bulk settings read, in order.
const quint16 kTrocenSettingRegisters[] = {5,  513, 530, 532, 529, 521, 514, 522, 549, 12, 112, 113, 259, 260,
                                           257, 1402, 1403, 32, 33, 35, 36, 37, 38, 48, 49, 51, 52, 53,
                                           54, 64, 65, 67, 68, 69, 70, 80, 81, 83, 84, 85, 86};
constexpr quint8 kTrocenRecordTag = 0xD7;
constexpr int kTrocenRecordLength = 9;
// A network reply begins with the 4-byte acknowledgement.
constexpr int kTrocenAckLength = 4;

// The dialog may be absent, in which case the step is dropped.
void SetTrocenProgress(const UploadProgress& progress, int value)
{
    if (progress.dialog)
        progress.dialog->setValue(value);
}

} // namespace

void Protocol_Trocen::GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table)
{
    table.clear();
    DspSettingsCodec(TrocenSettingsTable(), DspModelScope{}).AppendRows(table);
}

bool Protocol_Trocen::ReadRegisters(RegisterValueList& list)
{
    if (!link.connection)
        return false;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    list.clear();
    CreateUploadProgress(3, QCoreApplication::translate("RuidaProtocol", "Reading controller settings..."));
    // Each register adds four bytes: the tag, 00 for a read, and the number high byte first. The
    // 41 registers make a request of 168 bytes.
    QByteArray packet("\x00\x00\x00\x01", 4);
    for (quint16 reg : kTrocenSettingRegisters) {
        packet.append(static_cast<char>(kTrocenRecordTag));
        packet.append('\0');
        AppendUInt16BE(packet, reg);
    }
    SetTrocenProgress(uploadProgress, 1);
    SetTrocenProgress(uploadProgress, 2);
    QByteArray reply;
    // 4 + 41 * 9 = 373 bytes, following the length of the register array, so a register added
    // there needs no change here.
    const int expected =
        kTrocenAckLength + static_cast<int>(std::size(kTrocenSettingRegisters)) * kTrocenRecordLength;
    if (!TrocenSendWithAck(link, packet, reply, expected)) {
        CloseUploadProgress();
        return false;
    }
    list = ParseRegisterRecords(reply, link.replyOffset, kTrocenRecordTag);
    CloseUploadProgress();
    return true;
}

bool Protocol_Trocen::ReadFirmwareSettings(QMap<int, QVariant>& values)
{
    RegisterValueList list;
    if (!ReadRegisters(list))
        return false;
    DspSettingsCodec(TrocenSettingsTable(), DspModelScope{}).Decode(list, values);
    // Reached only after a successful read, so a failed one leaves both the caller's values and
    // the remembered ones alone.
    lastReadSettings = values;
    return true;
}

bool Protocol_Trocen::WriteRegisters(const RegisterValueList& list)
{
    if (!link.connection)
        return false;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    // Only an idle controller, asked twice, takes new settings.
    for (int i = 0; i < 2; ++i) {
        // Starts at -1, which is not idle, so a status left unfilled cannot pass for 0.
        qint32 status = -1;
        if (!ReadStatus(status) || status != 0)
            return false;
    }
    QByteArray packet("\x00\x00\x00\x01", 4);
    for (const RegisterValue& rv : list) {
        packet.append(static_cast<char>(kTrocenRecordTag));
        // 01 marks a write, and the value follows in five 7-bit groups, so a written record has
        // the same nine-byte layout as one in a read reply.
        packet.append('\x01');
        AppendUInt16BE(packet, static_cast<quint32>(rv.Register));
        AppendRuidaUInt35(packet, static_cast<quint32>(rv.Value));
    }
    QByteArray reply;
    return TrocenSendWithAck(link, packet, reply, kTrocenAckLength);
}

bool Protocol_Trocen::WriteFirmwareSettings(const QMap<int, QVariant>& values)
{
    if (!link.connection)
        return false;
    const DspSettingsCodec codec(TrocenSettingsTable(), DspModelScope{});
    RegisterValueList list;
    QString error;
    QList<int> skipped;
    // An encoding error stops before anything is sent. Skipped keys do not: they are reported and
    // the rest is still written.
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
    // Only what was really sent is merged, by decoding the list again; skipped keys therefore do
    // not enter lastReadSettings, and other remembered values stay.
    QMap<int, QVariant> written;
    codec.Decode(list, written);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        lastReadSettings.insert(it.key(), it.value());
    return true;
}

bool Protocol_Trocen::FillSimulatorSettings(SimulatorSettings& settings)
{
    if (!link.connection)
        return false;
    QMap<int, QVariant> values;
    if (!ReadFirmwareSettings(values))
        return false;
    // From here the caller's settings are reset, so a false return below can leave them partly
    // filled; a failed read above leaves them untouched.
    settings = SimulatorSettings();
    const auto value = [&values](int key) { return values.value(key).toFloat(); };
    // Without these checks an absent key would read as 0 and pass for a real limit.
    if (!values.contains(35) || !values.contains(51) || !values.contains(5))
        return false;
    settings.MaxSpeedX = value(35);
    settings.MaxSpeedY = value(51);
    settings.RapidSpeed = value(5);
    if (!values.contains(514) || !values.contains(37) || !values.contains(53))
        return false;
    // The lower limit wins: 3000 under key 514 and 2000 under key 37 give 2000.
    settings.MaxAccelX = qMin(value(514), value(37));
    settings.MaxAccelY = qMin(value(514), value(53));
    if (!values.contains(549))
        return false;
    settings.ScanAccelX = qMin(value(549), value(37));
    settings.ScanAccelY = qMin(value(549), value(53));
    settings.GlobalFactor = 0.8f;
    return true;
}
