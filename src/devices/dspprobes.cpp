/*
 * Identifies a controller by running its protocol for a short time and turning what it reports
 * into a result row. A probe opens a connection where the family needs one, hands it to
 * StartProtocol with a temporary profile, reads area, model and kinematics from the running
 * protocol, and appends the row. The protocol works with plain pointers to the connection and the
 * profile, so both are declared before it and it is destroyed first. All waiting goes through the
 * shared timing object.
 */
#include "devices/dspprobes.h"

#include <QtDebug>

#include <cmath>

#include "connections/connection.h"
#include "connections/connectionfactories.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_trocen.h"
#include "galvo/protocol_jczfiber.h"

namespace {

constexpr int kSettleMs = 50;
// Both marking board probes enter this as width and height instead of a size reported by the
// board.
constexpr float kGalvoFieldMm = 110.0f;

// Keeps both sides or neither, since one side alone is no work area: a reported 600 x 0 or 20000 x
// 300 becomes 0 x 0. The log line appears only if something other than 0 was reported.
void FillArea(DiscoveredDevice& d, const Protocol& p)
{
    d.width = DspProbes::SaneWorkArea(p.GetReportedWidth());
    d.height = DspProbes::SaneWorkArea(p.GetReportedHeight());
    if (d.width == 0 || d.height == 0) {
        if (p.GetReportedWidth() != 0 || p.GetReportedHeight() != 0)
            qDebug() << "probe: work area rejected" << p.GetReportedWidth() << p.GetReportedHeight();
        d.width = d.height = 0;
    }
}

} // namespace

// The list is held by reference and must outlive this object. Passing no clock selects the real
// one.
DspProbes::DspProbes(std::vector<DiscoveredDevice>& resultList, std::unique_ptr<ProbeTiming> clock)
    : results(resultList), timing(clock ? std::move(clock) : ProbeTiming::MakeRealClock())
{
}

DspProbes::~DspProbes() = default;

QString DspProbes::JczBoardKind(int number)
{
    static const char* const kinds[] = {"Unknown", "LMC2-Lite", "LMC2-Lite-Digital", "USB-Lite",
                                        "LMC4",    "LMC4-Digital", "LMC-Dynamic"};
    // The upper bound is the last index of the table above, so a new kind needs both changed.
    if (number < 0 || number > 6)
        return QStringLiteral("Unknown");
    return QString::fromLatin1(kinds[number]);
}

// A rejected side becomes 0, the same value DiscoveredDevice uses for a size that was not
// reported. 10000 is still kept; NaN and infinity are not.
float DspProbes::SaneWorkArea(float mm)
{
    return (std::isfinite(mm) && mm > 0 && mm <= kMaxWorkAreaMm) ? mm : 0.0f;
}

// The order matters: the protocol gets its connection, a pause to settle and its profile before
// Start() runs. The type name selects the class and the family name goes into the profile; they
// differ for Trocen. The profile belongs to the caller because the returned protocol goes on using
// it. The connection may be null, as it is for BSL.
std::unique_ptr<Protocol> DspProbes::StartProtocol(const QString& typeName, const QString& familyName,
                                                   Connection* connection, int connectionType,
                                                   DeviceProfile& profile)
{
    std::unique_ptr<Protocol> protocol = CreateProtocol(typeName);
    if (!protocol) {
        qDebug() << "probe:" << typeName << "is not available in this build";
        return nullptr;
    }
    protocol->ConfigureConnection(connection);
    timing->Pause(kSettleMs);
    profile.Name = familyName;
    profile.ConnectionType = connectionType;
    protocol->SetDeviceProfile(&profile);
    const bool started = protocol->Start();
    if (!started) {
        qDebug() << "probe:" << familyName << "did not start";
        if (connection)
            connection->Close();
        return nullptr;
    }
    return protocol;
}

// Unlike the other probes, this one does not return early when the start fails: the closing steps
// at the end run in both cases, and so the answer is carried in a flag.
bool DspProbes::ProbeRuida(const QString& portOrSerial, bool ftdi)
{
    std::unique_ptr<Connection> connection = CreateConnection(ftdi ? 1 : 0, false);
    if (!connection) {
        qDebug() << "probe: no connection of type" << (ftdi ? 1 : 0);
        return false;
    }
    connection->SetDeviceFilter(portOrSerial);
    const int type = connection->GetTypeKey();
    DeviceProfile profile; // outlives the protocol, which keeps a pointer to it
    std::unique_ptr<Protocol> protocol = StartProtocol(QStringLiteral("Ruida"), QStringLiteral("Ruida"),
                                                      connection.get(), type, profile);
    bool added = false;
    if (protocol) {
        DiscoveredDevice d;
        d.protocolName = QStringLiteral("Ruida");
        // Only the concrete class knows the model name. If the cast fails, the text is just the
        // family name.
        auto* ruida = dynamic_cast<Protocol_Ruida*>(protocol.get());
        d.displayText = QStringLiteral("Ruida ") + (ruida ? ruida->GetModelShortName() : QString());
        d.port = portOrSerial;
        FillArea(d, *protocol);
        d.connectionType = type;
        d.baudRate = 0;
        d.isDsp = true;
        d.kinematics.FillFromProtocol(protocol.get());
        results.push_back(d);
        added = true;
    }
    // The connection is closed while the protocol still exists, then given time to settle, and
    // only then is the protocol destroyed.
    connection->CloseGracefully();
    timing->Pause(kSettleMs);
    protocol.reset();
    return added;
}

bool DspProbes::ProbeTopWisdom(const QString& portOrName, const QString& product, bool usb)
{
    std::unique_ptr<Connection> connection = CreateConnection(usb ? 5 : 0, false);
    if (!connection)
        return false;
    // USB devices are picked by name through the selection, serial ports through the filter.
    if (usb)
        connection->SetDeviceSelection(portOrName);
    else
        connection->SetDeviceFilter(portOrName);
    const int type = connection->GetTypeKey();
    DeviceProfile profile; // outlives the protocol, which keeps a pointer to it
    std::unique_ptr<Protocol> protocol = StartProtocol(QStringLiteral("TopWisdom"), QStringLiteral("TopWisdom"),
                                                      connection.get(), type, profile);
    if (!protocol)
        return false;
    DiscoveredDevice d;
    d.protocolName = QStringLiteral("TopWisdom");
    d.displayText = product.isEmpty() ? QStringLiteral("TopWisdom") : QStringLiteral("TopWisdom ") + product;
    d.port = portOrName;
    FillArea(d, *protocol);
    d.connectionType = type;
    d.baudRate = 0;
    d.isDsp = true;
    d.kinematics.FillFromProtocol(protocol.get());
    results.push_back(d);
    // Ends the protocol while its connection and profile are still alive. The row holds copies, so
    // it does not depend on either.
    protocol.reset();
    return true;
}

bool DspProbes::ProbeTrocen(const QString& usbName)
{
    std::unique_ptr<Connection> connection = CreateConnection(5, false);
    if (!connection)
        return false;
    connection->SetDeviceSelection(usbName);
    DeviceProfile profile; // outlives the protocol, which keeps a pointer to it
    std::unique_ptr<Protocol> protocol = StartProtocol(QStringLiteral("Trocen-AWC"), QStringLiteral("Trocen"),
                                                      connection.get(), 5, profile);
    if (!protocol)
        return false;
    // The work area has to be asked for here, before FillArea reads it.
    if (auto* trocen = dynamic_cast<Protocol_Trocen*>(protocol.get()))
        trocen->QueryWorkArea();
    DiscoveredDevice d;
    d.protocolName = QStringLiteral("Trocen-AWC");
    d.displayText = QStringLiteral("Trocen-AWC");
    FillArea(d, *protocol);
    d.connectionType = 5;
    d.baudRate = 0;
    d.isDsp = true;
    d.kinematics.FillFromProtocol(protocol.get());
    results.push_back(d);
    protocol.reset();
    return true;
}

bool DspProbes::ProbeJczBoard(const QString& usbName)
{
    std::unique_ptr<Connection> connection = CreateConnection(5, false);
    if (!connection)
        return false;
    connection->SetDeviceSelection(usbName);
    DeviceProfile profile; // outlives the protocol, which keeps a pointer to it
    std::unique_ptr<Protocol> protocol = StartProtocol(QStringLiteral("JCZFiber"), QStringLiteral("JCZFiber"),
                                                      connection.get(), 5, profile);
    if (!protocol)
        return false;
    // A successful start does not yet mean an open connection, so this polls every 20 ms for up to
    // 3000 ms. Running out of time is not a failure: the row is added anyway.
    const qint64 start = timing->Now();
    while (!protocol->IsConnected() && timing->Now() - start < kGalvoOpenMs)
        timing->Pause(kGalvoPollMs);
    int kind = 0;
    // The board is asked for its kind only over an open connection; otherwise 0 stays and the row
    // reads "JCZFiber (Unknown)".
    if (connection->IsOpen())
        if (auto* jcz = dynamic_cast<Protocol_JCZFiber*>(protocol.get()))
            kind = jcz->GetBoardKind();
    DiscoveredDevice d;
    d.protocolName = QStringLiteral("JCZFiber");
    d.displayText = QStringLiteral("JCZFiber (") + JczBoardKind(kind) + QLatin1Char(')');
    d.width = d.height = kGalvoFieldMm;
    d.connectionType = 5;
    d.baudRate = 0;
    d.isGalvo = true;
    d.kinematics.FillFromProtocol(protocol.get());
    results.push_back(d);
    protocol.reset();
    return true;
}

bool DspProbes::ProbeBslBoard()
{
    DeviceProfile profile;
    // With no connection object, StartProtocol has nothing to close on failure, and type 10 marks
    // the row as having none.
    std::unique_ptr<Protocol> protocol = StartProtocol(QStringLiteral("BSLFiber"), QStringLiteral("BSLFiber"),
                                                      nullptr, 10, profile);
    if (!protocol)
        return false;
    const qint64 start = timing->Now();
    // The same wait as for a JCZ board, and again a timeout still leads to a row.
    while (!protocol->IsConnected() && timing->Now() - start < kGalvoOpenMs)
        timing->Pause(kGalvoPollMs);
    DiscoveredDevice d;
    d.protocolName = QStringLiteral("BSLFiber");
    d.displayText = QStringLiteral("BSLFiber");
    d.width = d.height = kGalvoFieldMm;
    d.connectionType = 10;
    d.baudRate = 0;
    d.isGalvo = true;
    d.kinematics.FillFromProtocol(protocol.get());
    results.push_back(d);
    protocol.reset();
    return true;
}
