/*
 * Sets up the link to a Trocen/AWC controller and runs its basic queries. ConfigureConnection fits
 * the reply offset and device filter to the connection type; Start then loads the profile
 * settings, looks for the key the controller answers to, and reads the position and the firmware
 * kind. The queries share one pattern: hold the connection, send a packet of read requests, and
 * pick the answers out of the reply by their tags. All of them depend on the key and reply offset
 * stored in the link, so these must be set first.
 */
#include "dsp/protocol_trocen.h"

#include "connections/connection.h"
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

constexpr quint8 kReadCode = 0xD7;

// The first four bytes of an answer as one number: register 0x0421 gives 0xD7010421, the bytes D7
// 01 04 21. The request differs in its second byte, which is 00.
quint32 TrocenTag(quint16 reg) { return 0xD7010000u | reg; }

} // namespace

Protocol_Trocen::Protocol_Trocen()
{
    SetKey(kTrocenKeys[0]);
    link.networkTimeout = 6000;
}

Protocol_Trocen::~Protocol_Trocen() = default;

// Multiplying by 257 puts the key into both bytes of the word: 0x12 becomes 0x1212.
void Protocol_Trocen::SetKey(quint8 key) { link.magic = static_cast<quint16>(key * 257); }

QString Protocol_Trocen::GetName() { return QStringLiteral("Trocen-AWC"); }
QString Protocol_Trocen::GetFileTypeName() { return QStringLiteral("UD5 file"); }
QStringList Protocol_Trocen::GetFileExtension() { return {QStringLiteral("ud5")}; }

bool Protocol_Trocen::GetUdpPorts(quint16& localPort, quint16& remotePort)
{
    localPort = localUdpPort;
    remotePort = deviceUdpPort;
    return true;
}

bool Protocol_Trocen::GetUsbIds(QVector<quint32>& vidPidList)
{
    // Vendor id in the high half, product id in the low half: 0x1FC9 is 8137 and 0x0085 is 133,
    // the same pair that the LibUSB filter below writes as 133:8137.
    vidPidList.append(0x1FC90085u);
    vidPidList.append(0x1FC90083u);
    return true;
}

void Protocol_Trocen::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    link.connection = newConnection;
    // Network replies carry a 4-byte acknowledgement before their payload.
    link.replyOffset = 4;
    if (!newConnection)
        return;
    switch (newConnection->GetTypeKey()) {
    case kConnSerial:
        if (auto* serial = qobject_cast<Connection_Serial*>(newConnection)) {
            serial->SetHardwareFlow(true);
            serial->SetDTREnabled(true);
            // A serial filter that is already set is kept; the CDM and LibUSB cases replace
            // theirs.
            if (serial->FilterList().empty())
                serial->SetDeviceFilter(QStringLiteral("24577:1027"));
        }
        break;
    case kConnCDM:
        newConnection->SetDeviceFilter(QStringLiteral("24577:1027"));
        break;
    case kConnLibUSB:
        newConnection->SetDeviceFilter(QStringLiteral("133:8137,131:8137"));
        break;
    default:
        // Other connection types keep the offset of 4 and leave the key search as it was.
        return;
    }
    // Serial and USB replies start with the first record, and the key has to be found again on the
    // new connection.
    keySearch = true;
    link.replyOffset = 0;
}

void Protocol_Trocen::LoadSettings()
{
    if (!deviceProfile)
        return;
    // A timeout stored in the profile wins; otherwise the current one, 6000 from the constructor
    // at first, is written into the profile.
    if (!deviceProfile->GetInt(QStringLiteral("NetworkTimeout"), link.networkTimeout))
        deviceProfile->SetInt(QStringLiteral("NetworkTimeout"), link.networkTimeout);
    laser2Enabled = false;
    if (GetLaserCount() >= 2)
        deviceProfile->GetBool(QStringLiteral("Laser2Enabled"), laser2Enabled);
}

QMap<QString, int> Protocol_Trocen::GetAxisStepsMap(const QMap<int, QVariant>& settings)
{
    QMap<QString, int> map;
    const std::pair<const char*, int> axes[] = {{"X", 0x21}, {"Y", 0x31}, {"Z", 0x41}, {"U", 0x51}};
    for (const auto& axis : axes) {
        if (settings.contains(axis.second))
            map.insert(QString::fromLatin1(axis.first), axis.second);
    }
    return map;
}

bool Protocol_Trocen::IsBusy() { return connection && connection->IsOpen(); }

// The expected length is the 4-byte network acknowledgement plus 9 bytes per register: 13 for one,
// 22 for two, 40 for four. True means that the exchange worked, not that each register was
// answered, so callers check the found flags, and only after a true result.
bool Protocol_Trocen::ReadRegisters(std::initializer_list<quint16> registers, int expectedLength, qint32* values,
                                    bool* found)
{
    QByteArray packet("\x00\x00\x00\x01", 4);
    QVector<quint32> tags;
    for (quint16 reg : registers) {
        packet.append(static_cast<char>(kReadCode));
        packet.append('\0');
        AppendUInt16BE(packet, reg);
        tags.append(TrocenTag(reg));
    }
    QByteArray reply;
    if (!TrocenSendWithAck(link, packet, reply, expectedLength))
        return false;
    ScanRecords(reply, link.replyOffset, tags.constData(), tags.size(), values, found);
    return true;
}

bool Protocol_Trocen::ReadStatus(qint32& status)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    qint32 value = 0;
    bool found = false;
    // The status record must stand at the reply offset itself.
    QByteArray packet("\x00\x00\x00\x01\xD7\x00\x06\x51", 8);
    QByteArray reply;
    if (!TrocenSendWithAck(link, packet, reply, 13))
        return false;
    const int at = link.replyOffset;
    if (reply.mid(at, 4) != QByteArray("\xD7\x01\x06\x51", 4))
        return false;
    found = DecodeRecordValue(reply, at, value);
    if (!found)
        return false;
    // Assigned only once the record has been decoded; on every failure the caller's value stays as
    // it was.
    status = value;
    return true;
}

bool Protocol_Trocen::QueryNewFirmware(bool& isNew)
{
    if (!link.IsOpen())
        return false;
    isNew = false;
    qint32 value = 0;
    bool found = false;
    if (!ReadRegisters({0x076D}, 13, &value, &found))
        return false;
    // A reply without this record still counts as a successful query and reads as the older
    // firmware.
    if (found)
        isNew = value == 0xAAAA;
    return true;
}

bool Protocol_Trocen::QueryPosition(float& x, float& y, float& z, float& u)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!link.IsOpen())
        return false;
    qint32 values[4] = {0, 0, 0, 0};
    bool found[4];
    if (!ReadRegisters({0x0421, 0x0431, 0x0441, 0x0451}, 40, values, found))
        return false;
    float* outs[] = {&x, &y, &z, &u};
    for (int i = 0; i < 4; ++i) {
        // An axis without a record leaves the caller's value alone. Raw values are thousandths:
        // 125500 becomes 125.5.
        if (found[i])
            *outs[i] = static_cast<float>(values[i]) / 1000.0f;
    }
    // The last register asked for decides the result, here U; the XY and work area queries do the
    // same with their second one.
    return found[3];
}

bool Protocol_Trocen::QueryPositionXY(float& x, float& y)
{
    if (!link.connection)
        return false;
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!link.IsOpen())
        return false;
    qint32 values[2] = {0, 0};
    bool found[2];
    if (!ReadRegisters({0x0421, 0x0431}, 22, values, found))
        return false;
    if (found[0])
        x = static_cast<float>(values[0]) / 1000.0f;
    if (found[1])
        y = static_cast<float>(values[1]) / 1000.0f;
    return found[1];
}

bool Protocol_Trocen::QueryWorkArea()
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!link.IsOpen())
        return false;
    qint32 values[2] = {0, 0};
    bool found[2];
    if (!ReadRegisters({0x0026, 0x0036}, 22, values, found))
        return false;
    if (found[0])
        reportedWidth = static_cast<float>(values[0]) / 1000.0f;
    if (found[1])
        reportedHeight = static_cast<float>(values[1]) / 1000.0f;
    return found[1];
}

bool Protocol_Trocen::Start()
{
    if (!link.connection)
        return false;
    // A call made while another operation is running gets the last known state instead of starting
    // a second handshake on the same link.
    if (DspBusyGuard::Running(busyDepth))
        return connected;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    LoadSettings();
    // Stays false until the position has been read, so each early return below leaves the device
    // marked as not connected.
    connected = false;
    bool keyAnswered = false;
    // Tries at most two keys per call. A failed try moves on to the next key only while the search
    // is pending; once a key has answered, later calls try that same key twice.
    for (int attempt = 0; attempt < 2 && !keyAnswered; ++attempt) {
        DSP_TRACE << "Checking key" << keyIndex;
        SetKey(kTrocenKeys[keyIndex]);
        float x = 0, y = 0;
        if (QueryPositionXY(x, y)) {
            keySearch = false;
            keyAnswered = true;
        } else if (keySearch) {
            keyIndex = (keyIndex + 1) % kTrocenKeyCount;
        }
    }
    // The link goes back to the first key, but keyIndex stays where the search stopped, so the
    // next Start resumes from there. With a key that answered before, control goes on to the
    // position read as one more chance.
    if (!keyAnswered && keySearch) {
        SetKey(kTrocenKeys[0]);
        return false;
    }
    float x = 0, y = 0, z = 0, u = 0;
    if (!QueryPosition(x, y, z, u))
        return false;
    connected = true;
    DSP_TRACE << "Init (GetPositions) success";
    bool isNew = false;
    // A failed firmware query does not fail Start: isNew stays false, and AllowsJobOriginChoice
    // then answers false.
    if (QueryNewFirmware(isNew))
        DSP_TRACE << "New FW version:" << isNew;
    else
        DSP_TRACE << "New FW version query failed";
    newFirmware = isNew;
    // The key that answered tells the two device families apart.
    ReportMessage(link.Key() == kTrocenKeys[0]
                      ? QCoreApplication::translate("TrocenProtocol", "Found Trocen/AWC device")
                      : QCoreApplication::translate("TrocenProtocol", "Found LightObject X7-DSP Device"),
                  0);
    return true;
}

void Protocol_Trocen::CreateUploadProgress(int maximum, const QString& label)
{
    ::CreateUploadProgress(uploadProgress, maximum, label, 100, false);
}

void Protocol_Trocen::CloseUploadProgress() { ::CloseUploadProgress(uploadProgress); }
