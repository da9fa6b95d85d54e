#include "gcode/protocol_fabkit.h"

#include "connections/connection_serial.h"
#include "gcode/protocol_gcode_thread_smoothie.h"

Protocol_FabKit::Protocol_FabKit()
{
    S_Scale = 1.0f;
    powerDecimals = 3;
    TargetBufferSize = 248;
    OmitLeadingZero = false;
}

Protocol_FabKit::~Protocol_FabKit()
{
    StopStreamThread();
}

QString Protocol_FabKit::GetName() { return QStringLiteral("FabKit"); }
bool Protocol_FabKit::FindsPortAutomatically() { return true; }
bool Protocol_FabKit::SupportsFocusZ() { return true; }
bool Protocol_FabKit::HidesFastPausing() { return false; }

QByteArray Protocol_FabKit::GetHomeCommand() { return QByteArrayLiteral("$X\nG28.2 XY\n"); }
QByteArray Protocol_FabKit::GetAbortCommand() { return QByteArray(1, '\x18'); }

QByteArray Protocol_FabKit::GetLaserCommand(bool on, bool)
{
    return on ? QByteArrayLiteral("M3\n") : QByteArrayLiteral("M5\n");
}

QByteArray Protocol_FabKit::GetAirAssistCommand(bool on, const CutSetting*)
{
    return on ? QByteArrayLiteral("M106\n") : QByteArrayLiteral("M107\n");
}

// Home Z against its switch, then call that height zero.
QByteArray Protocol_FabKit::GetFocusProbeCommand() { return QByteArrayLiteral("G28.2Z\nG92 Z0\n"); }

std::unique_ptr<Protocol_GCode_Thread> Protocol_FabKit::CreateStreamThread()
{
    return std::make_unique<Protocol_GCode_Thread_Smoothie>(this);
}

// The controller runs a console line only once it is ended; a line that is
// already ended therefore reaches it followed by an empty one.
bool Protocol_FabKit::SendRawCommand(const QByteArray& command, bool wait)
{
    return Protocol_GCode_Base::SendRawCommand(command + '\n', wait);
}

// The boards are found by their USB ids and talk with hardware flow control
// at whatever speed the port has.
void Protocol_FabKit::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    if (!connection)
        return;
    if (connection->GetTypeKey() == 0) {
        if (auto* serial = qobject_cast<Connection_Serial*>(connection)) {
            serial->SetHardwareFlow(true);
            serial->SetDTREnabled(true);
            serial->SetTextMode(true);
            serial->SetDeviceFilter(QStringLiteral("24597:7504"));
        }
    }
    connection->Open();
}
