/*
 * Sets up the link to a TopWisdom controller, finds the key it answers to and reads its work area
 * and head position. ConfigureConnection stores the connection and, for serial and USB, re-arms
 * the key search; Start then tries one key per call and takes an acknowledged work area query as
 * proof of the right one. The queries share one pattern: send a packet of register reads, then
 * pick the tagged records out of the reply at link.replyOffset.
 */
#include "dsp/protocol_topwisdom.h"

#include "connections/connection.h"
#include "connections/connection_libusb.h"
#include "connections/connection_serial.h"
#include "connections/connectionhold.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspkeys.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"

#include <QCoreApplication>
#include "dsp/dsptrace.h"

#include <QDebug>

namespace {


// Puts all the reads in one packet: two zero bytes, then D4 00 and the register number for each.
// Register 0x0026 goes out as D4 00 00 26, and its answer is looked up under the tag D4 01 00 26.
QByteArray TopwisdomReadPacket(std::initializer_list<quint16> registers)
{
    QByteArray packet(2, '\0');
    for (quint16 reg : registers) {
        packet.append('\xD4');
        packet.append('\0');
        AppendUInt16BE(packet, reg);
    }
    return packet;
}

} // namespace

Protocol_Topwisdom::Protocol_Topwisdom()
{
    SetKey(kTopwisdomKeys[0]);
    link.networkTimeout = kHoldTimeoutMs;
}

Protocol_Topwisdom::~Protocol_Topwisdom() = default;

// Repeats the key byte in both halves of the word: 0x12 * 257 is 0x1212. The largest byte gives
// 0xFFFF, so the cast loses nothing.
void Protocol_Topwisdom::SetKey(quint8 key) { link.magic = static_cast<quint16>(key * 257); }

QString Protocol_Topwisdom::GetName() { return QStringLiteral("TopWisdom"); }
QString Protocol_Topwisdom::GetFileTypeName() { return QStringLiteral("OUT file"); }
QStringList Protocol_Topwisdom::GetFileExtension() { return {QStringLiteral("out")}; }

bool Protocol_Topwisdom::GetTCPPort(quint16& port)
{
    port = 222;
    return true;
}

bool Protocol_Topwisdom::GetUsbIds(QVector<quint32>& vidPidList)
{
    // Vendor id in the high half, product id in the low half. The device filters below name the
    // same pairs in decimal with the product first: 0x0403, 0x6001 is 24577:1027.
    vidPidList.append(0x04036001u);
    vidPidList.append(0x1FC9201Eu);
    return true;
}

// A null connection clears both pointers and stops there. Types other than serial and USB leave
// keySearch as it was. keyIndex is not reset, so a new search goes on from where it stands.
void Protocol_Topwisdom::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    link.connection = newConnection;
    link.replyOffset = 0;
    if (!newConnection)
        return;
    switch (newConnection->GetTypeKey()) {
    case kConnSerial:
        if (auto* serial = qobject_cast<Connection_Serial*>(newConnection)) {
            serial->SetBaudRate(19200);
            serial->SetHardwareFlow(true);
            serial->SetDTREnabled(true);
            if (serial->FilterList().empty())
                serial->SetDeviceFilter(QStringLiteral("24577:1027"));
        }
        break;
    case kConnLibUSB:
        newConnection->SetDeviceFilter(QStringLiteral("8222:8137"));
        if (auto* usb = qobject_cast<Connection_LibUSB*>(newConnection)) {
            usb->outEndpoint = 0x02;
            usb->inEndpoint = 0x82;
        }
        break;
    default:
        return;
    }
    keySearch = true;
}

void Protocol_Topwisdom::LoadSettings()
{
    if (!deviceProfile)
        return;
    deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
    deviceProfile->GetBool(QStringLiteral("RelativeZOnly"), relativeZOnly);
    deviceProfile->GetBool(QStringLiteral("OptimizeZ"), optimizeZ);
}

QMap<QString, int> Protocol_Topwisdom::GetAxisStepsMap(const QMap<int, QVariant>& settings)
{
    QMap<QString, int> map;
    const std::pair<const char*, int> axes[] = {{"X", 0x21}, {"Y", 0x31}, {"Z", 0x41}, {"U", 0x51}, {"V", 0x61}};
    for (const auto& axis : axes) {
        if (settings.contains(axis.second))
            map.insert(QString::fromLatin1(axis.first), axis.second);
    }
    return map;
}

bool Protocol_Topwisdom::IsBusy() { return connection && connection->IsOpen(); }

bool Protocol_Topwisdom::Start()
{
    // A nested call reports the last known state and tries no key.
    if (DspBusyGuard::Running(busyDepth))
        return connected;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    LoadSettings();
    connected = false;
    DSP_TRACE << "Checking key" << keyIndex;
    SetKey(kTopwisdomKeys[keyIndex]);
    bool answered = false;
    {
        ConnectionHold nested(link.connection, kHoldTimeoutMs, kDspSettleMs);
        answered = QueryWorkArea();
    }
    if (answered) {
        keySearch = false;
        DSP_TRACE << "Init success";
        connected = true;
        ReportMessage(QCoreApplication::translate("TopwisdomProtocol", "Found TopWisdom device"), 0);
        return true;
    }
    // The next call tries the next key, and the last one wraps to the first. Once a key has been
    // accepted the index stays put, so a later failure does not lose it.
    if (keySearch)
        keyIndex = (keyIndex + 1) % kTopwisdomKeyCount;
    SetKey(kTopwisdomKeys[0]);
    return false;
}

// True means the query was acknowledged, which is what Start tests. A size whose record is absent
// from the reply keeps its earlier value.
bool Protocol_Topwisdom::QueryWorkArea()
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray reply;
    if (!TopwisdomSendWithAck(link, TopwisdomReadPacket({0x0026, 0x0036}), reply, 18))
        return false;
    const quint32 tags[] = {0xD4010026u, 0xD4010036u};
    qint32 values[2] = {0, 0};
    bool found[2];
    ScanRecords(reply, link.replyOffset, tags, 2, values, found);
    // The record counts in thousandths: 600000 is reported as 600.0.
    if (found[0])
        reportedWidth = static_cast<float>(values[0]) / 1000.0f;
    if (found[1])
        reportedHeight = static_cast<float>(values[1]) / 1000.0f;
    return true;
}

// An output without a record in the reply is left untouched, so callers need to give all four a
// starting value.
bool Protocol_Topwisdom::QueryPosition(float& x, float& y, float& z, float& u)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray reply;
    if (!TopwisdomSendWithAck(link, TopwisdomReadPacket({0x0421, 0x0431, 0x0441, 0x0451}), reply, 36))
        return false;
    const quint32 tags[] = {0xD4010421u, 0xD4010431u, 0xD4010441u, 0xD4010451u};
    qint32 values[4] = {0, 0, 0, 0};
    bool found[4];
    ScanRecords(reply, link.replyOffset, tags, 4, values, found);
    float* outs[] = {&x, &y, &z, &u};
    for (int i = 0; i < 4; ++i) {
        if (found[i])
            *outs[i] = static_cast<float>(values[i]) / 1000.0f;
    }
    return true;
}

bool Protocol_Topwisdom::QueryPositionXY(float& x, float& y)
{
    ConnectionHold hold(link.connection, kHoldTimeoutMs, kDspSettleMs);
    QByteArray reply;
    if (!TopwisdomSendWithAck(link, TopwisdomReadPacket({0x0421, 0x0431}), reply, 18))
        return false;
    const quint32 tags[] = {0xD4010421u, 0xD4010431u};
    qint32 values[2] = {0, 0};
    bool found[2];
    ScanRecords(reply, link.replyOffset, tags, 2, values, found);
    if (found[0])
        x = static_cast<float>(values[0]) / 1000.0f;
    if (found[1])
        y = static_cast<float>(values[1]) / 1000.0f;
    return true;
}

void Protocol_Topwisdom::CreateUploadProgress(int maximum, const QString& label)
{
    ::CreateUploadProgress(uploadProgress, maximum, label, 200, false);
}
