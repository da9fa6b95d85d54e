/*
 * Supplies the Ruida protocol's model table, connection set-up, profile settings and the answers
 * that depend on the detected model. ConfigureConnection gives the same connection to the protocol
 * and to its link, and sets port options where the type needs them. The capability methods switch
 * on controllerModel, so their answers can change once another model is detected. LoadSettings
 * also depends on it through the laser count, which decides whether the second-laser setting is
 * read at all.
 */
#include "dsp/protocol_ruida.h"

#include "connections/connection.h"
#include "connections/connection_cdm.h"
#include "connections/connection_serial.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspkeys.h"
#include "dsp/dsptransform.h"

namespace {

// Decimal product id, then vendor id: 24577 is 0x6001 and 1027 is 0x0403, the same pair GetUsbIds
// packs the other way round as 0x04036001.
const char kFtdiFilter[] = "24577:1027";

} // namespace

// The returned reference stays valid for the whole run, since the map is a function-local static
// filled once by the lambda. QMap sorts by name, so iteration and keys() don't follow the row
// order.
const QMap<QString, RuidaModelEntry>& BuildRuidaModelTable()
{
    // Several names may share a code, as RDC6332G and RDV6332G share 3, so a code alone doesn't
    // identify one entry.
    static const QMap<QString, RuidaModelEntry> table = [] {
        struct Row
        {
            const char* name;
            int code;
            quint8 key;
        };
        // In insertion order; a later row of the same name would replace the earlier.
        const Row rows[] = {
            {"Auto", 5, kRuidaDefaultKey},         {"RDC6442G", 5, kRuidaDefaultKey},
            {"RDC6442S", 8, kRuidaDefaultKey},     {"RDC6442G-LY", 6, kRuidaDefaultKey},
            {"RDC6442G-LY-1G", 7, kRuidaDefaultKey}, {"RDC6332G", 3, kRuida634xKey},
            {"RDV6332G", 3, kRuida634xKey},        {"RDV6332M", 4, kRuida634xKey},
            {"RDLC220", 0, kRuidaVoccellKey},      {"RDLC320", 1, kRuidaDefaultKey},
            {"RDLC420", 2, kRuidaDefaultKey},      {"R5-DSP", 10, kRuidaDefaultKey},
            {"RDC5121", 12, kRuidaDefaultKey},     {"KT332N", 17, kRuidaDefaultKey},
            {"RDC6445G", 13, kRuidaDefaultKey},    {"RDC6640_Y-Cloud", 14, kRuidaDefaultKey},
            {"RDC6445S", 15, kRuidaDefaultKey},    {"RDC6445H", 16, kRuidaDefaultKey},
            {"RDC6445G-AHHS", 18, kRuidaDefaultKey},
        };
        QMap<QString, RuidaModelEntry> map;
        for (const Row& row : rows) {
            const QString name = QString::fromLatin1(row.name);
            map.insert(name, RuidaModelEntry{name, row.code, row.key});
        }
        return map;
    }();
    return table;
}

Protocol_Ruida::Protocol_Ruida()
{
    // The link needs a key before the first packet; this default stands until another is set.
    GetRuidaDefaultMagic(link.magic);
    link.networkTimeout = 5000;
}

Protocol_Ruida::~Protocol_Ruida() = default;

// Code 11 counts here but not in IsGroupAModel, while 12 and 17 are the reverse; the two groups
// overlap and neither contains the other.
bool Protocol_Ruida::IsExtendedModel(int code)
{
    return code == 11 || code == 13 || code == 14 || code == 15 || code == 16 || code == 18;
}

bool Protocol_Ruida::IsGroupAModel(int code) { return (code >= 3 && code <= 10) || (code >= 12 && code <= 18); }

QString Protocol_Ruida::GetName() { return QStringLiteral("Ruida"); }
QString Protocol_Ruida::GetFileTypeName() { return QStringLiteral("RD file"); }
QStringList Protocol_Ruida::GetFileExtension() { return {QStringLiteral("rd")}; }

bool Protocol_Ruida::GetUdpPorts(quint16& localPort, quint16& remotePort)
{
    localPort = localUdpPort;
    remotePort = deviceUdpPort;
    return true;
}

bool Protocol_Ruida::GetUsbIds(QVector<quint32>& vidPidList)
{
    vidPidList.append(0x04036001u);
    return true;
}

// Null is accepted and clears both pointers. The link's copy must change together with the
// protocol's own, or packets would go to the previous connection.
void Protocol_Ruida::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    link.connection = newConnection;
    if (!newConnection)
        return;
    switch (newConnection->GetTypeKey()) {
    case kConnSerial:
        if (auto* serial = qobject_cast<Connection_Serial*>(newConnection)) {
            serial->SetBaudRate(115200);
            serial->SetHardwareFlow(true);
            serial->SetDTREnabled(true);
            // A filter that is already set wins; the default is applied only to an empty list.
            if (serial->FilterList().empty())
                serial->SetDeviceFilter(QString::fromLatin1(kFtdiFilter));
        }
        break;
    case kConnCDM:
        // The FTDI packet transport keeps a filter the user chose.
        if (auto* ftdi = qobject_cast<Connection_CDM*>(newConnection)) {
            if (ftdi->FilterList().empty())
                ftdi->SetDeviceFilter(QString::fromLatin1(kFtdiFilter));
        }
        break;
    // Other connection types need no port set-up and leave keySearch as it was.
    default:
        return;
    }
    // Reached only for serial and CDM connections: the key is to be searched for again, even if
    // one was settled on an earlier connection.
    keySearch = true;
}

void Protocol_Ruida::LoadSettings()
{
    if (!deviceProfile)
        return;
    deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
    deviceProfile->GetBool(QStringLiteral("RelativeZOnly"), relativeZOnly);
    deviceProfile->GetBool(QStringLiteral("OptimizeZ"), optimizeZ);
    deviceProfile->GetBool(QStringLiteral("VarnholtPolar"), varnholtPolar);
    deviceProfile->GetBool(QStringLiteral("FrameBoundsCheck"), frameBoundsCheck);
    deviceProfile->GetBool(QStringLiteral("EnableU"), enableU);
    // When the profile has no timeout, the one in use is stored there, so 5000 from the
    // constructor becomes the saved value on a first load.
    if (!deviceProfile->GetInt(QStringLiteral("NetworkTimeout"), link.networkTimeout))
        deviceProfile->SetInt(QStringLiteral("NetworkTimeout"), link.networkTimeout);
    // Cleared first so that a value loaded for a two-laser model can't survive a change to a
    // single-laser one.
    laser2Enabled = false;
    if (GetLaserCount() > 1)
        deviceProfile->GetBool(QStringLiteral("Laser2Enabled"), laser2Enabled);
    deviceProfile->GetFloat(QStringLiteral("JobStartDelay"), jobStartDelay);
    deviceProfile->GetFloat(QStringLiteral("JobEndDelay"), jobEndDelay);
}

QStringList Protocol_Ruida::GetControllerModels() { return BuildRuidaModelTable().keys(); }

int Protocol_Ruida::GetLaserCount()
{
    switch (controllerModel) {
    case 11:
        return 6;
    case 2:
    case 12:
    case 14:
    case 17:
        return 1;
    default:
        // Codes above 18 count as single-laser; the rest not listed, such as 5 or 13, have two.
        return controllerModel > 18 ? 1 : 2;
    }
}

// One bit per laser: 1 is the first alone, 3 is both. The single-laser test comes first, so
// laser2Enabled has no effect on those models.
int Protocol_Ruida::GetLaserMask()
{
    if (GetLaserCount() == 1)
        return 1;
    return laser2Enabled ? 3 : 1;
}

// Maps an axis letter to the key of its setting, not to the setting's value. With only 0x21 and
// 0x41 in the settings, the result is X to 0x21 and Z to 0x41.
QMap<QString, int> Protocol_Ruida::GetAxisStepsMap(const QMap<int, QVariant>& settings)
{
    QMap<QString, int> map;
    const std::pair<const char*, int> axes[] = {{"X", 0x21}, {"Y", 0x31}, {"Z", 0x41}, {"U", 0x51}};
    for (const auto& axis : axes) {
        if (settings.contains(axis.second))
            map.insert(QString::fromLatin1(axis.first), axis.second);
    }
    return map;
}

// Models 1 (RDLC320) and 17 (KT332N) have no fourth axis.
bool Protocol_Ruida::SupportsAJog() { return controllerModel != 1 && controllerModel != 17; }
bool Protocol_Ruida::SupportsUAxis() { return SupportsAJog(); }

bool Protocol_Ruida::SupportsRotaryAxis(int axis)
{
    // Codes 6 and 7 are the two RDC6442G-LY models; they take the rotary on axis 3 instead of axis
    // 1.
    if (controllerModel == 6 || controllerModel == 7)
        return axis == 3;
    return axis == 1;
}

int Protocol_Ruida::GetRotaryUnit(int axis) { return SupportsRotaryAxis(axis) ? 2 : 0; }
bool Protocol_Ruida::SupportsRotarySetup() { return controllerModel != 1; }

// Operations hold the connection open only while they run, so an open connection means one is in
// progress.
bool Protocol_Ruida::IsBusy() { return connection && connection->IsOpen(); }


// The leading :: selects the free function; unqualified, the name would resolve to this member,
// whose parameters don't match. The dialog state lives in uploadProgress, which
// CloseUploadProgress hands back to end it.
void Protocol_Ruida::CreateUploadProgress(int maximum, const QString& label, bool cancellable)
{
    ::CreateUploadProgress(uploadProgress, maximum, label, 100, cancellable);
}

void Protocol_Ruida::CloseUploadProgress() { ::CloseUploadProgress(uploadProgress); }
