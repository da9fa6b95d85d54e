/*
 * Adapts the common G-code protocol to Smoothieware: power scale, console commands for test fire,
 * connection setup and the stream thread. ConfigureConnection stores and opens the connection,
 * CreateStreamThread supplies the thread that works for this object, and the destructor stops that
 * thread. Raw commands pass through SendRawCommand here, which adds the line end before handing
 * them to the base.
 */
#include "gcode/protocol_smoothie.h"

#include "connections/connection_serial.h"

#include "gcode/protocol_gcode_thread_smoothie.h"

Protocol_Smoothie::Protocol_Smoothie()
{
    TargetBufferSize = 248;
    S_Scale = 1.0f;
    powerDecimals = 3;
}

Protocol_Smoothie::~Protocol_Smoothie()
{
    // The thread holds a plain pointer to this object, so it is stopped here, while the
    // Smoothieware overrides are still in force.
    StopStreamThread();
}

// Smoothieware takes power as a fraction whatever the device says.
void Protocol_Smoothie::LoadSettings()
{
    Protocol_GCode::LoadSettings();
    // Has to follow the base call, so that it replaces whatever scale the base load has set.
    S_Scale = 1.0f;
}

QString Protocol_Smoothie::GetName() { return QStringLiteral("Smoothieware"); }
bool Protocol_Smoothie::FindsPortAutomatically() { return true; }
bool Protocol_Smoothie::SupportsClustering() { return true; }
bool Protocol_Smoothie::SupportsCutThrough() { return true; }
bool Protocol_Smoothie::HidesFastPausing() { return false; }
bool Protocol_Smoothie::SupportsTestFire() { return true; }
bool Protocol_Smoothie::DwellIsMilliseconds() { return false; }

// The unlock goes first, since a halted controller would refuse the homing that follows.
QByteArray Protocol_Smoothie::GetHomeCommand() { return QByteArrayLiteral("$X\nG28.2 XY\n"); }
// G21 is modal: asking for the position also leaves the controller in millimetres.
QByteArray Protocol_Smoothie::GetPositionQueryCommand() { return QByteArrayLiteral("G21\n?\n"); }

// Power is written as given, with two decimals and without S_Scale, unlike the S words of a job.
QByteArray Protocol_Smoothie::TestFireOn(float power)
{
    QByteArray text("fire ");
    AppendNumber(power, 2, text);
    text += '\n';
    return text;
}

QByteArray Protocol_Smoothie::TestFireOff() { return QByteArrayLiteral("fire 0\n"); }

QByteArray Protocol_Smoothie::GetAbortCommand() { return QByteArray(1, '\x18'); }

// The dynamic flag is ignored: M3 is used in either case.
QByteArray Protocol_Smoothie::GetLaserCommand(bool on, bool)
{
    return on ? QByteArrayLiteral("M3\n") : QByteArrayLiteral("M5\n");
}

std::unique_ptr<Protocol_GCode_Thread> Protocol_Smoothie::CreateStreamThread()
{
    return std::make_unique<Protocol_GCode_Thread_Smoothie>(this);
}

// Smoothieware wants every console command ended.
bool Protocol_Smoothie::SendRawCommand(const QByteArray& command, bool wait)
{
    // The line end is added without looking, so callers pass the command without one; a command
    // that already ends in a line feed would be followed by an empty line.
    return Protocol_GCode_Base::SendRawCommand(command + '\n', wait);
}

// Smoothieboards are found by their USB ids even when a port is named, and
// talk with hardware flow control at whatever speed the port has.
void Protocol_Smoothie::ConfigureConnection(Connection* newConnection)
{
    // Stored before the null check, so passing null detaches the old connection and opens nothing.
    connection = newConnection;
    if (!connection)
        return;
    if (connection->GetTypeKey() == 0) {
        // Serial options are set ahead of Open so that the port opens with them. If the cast fails
        // they are skipped and the connection is still opened.
        if (auto* serial = qobject_cast<Connection_Serial*>(connection)) {
            serial->SetHardwareFlow(true);
            serial->SetDTREnabled(true);
            serial->SetTextMode(true);
            serial->SetDeviceFilter(QStringLiteral("24597:7504"));
        }
    }
    connection->Open();
}
