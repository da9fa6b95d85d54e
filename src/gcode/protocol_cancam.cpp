/*
 * Sets up a G-code device that borrows the GRBL stream thread but switches its laser with plain
 * M03 and M05. ConfigureConnection takes the baud rate from the device profile, prepares a serial
 * link and opens it. The move text itself is written by the Emit methods.
 */
#include "gcode/protocol_cancam.h"

#include "connections/connection_serial.h"
#include "devicecore/deviceprofile.h"

#include "gcode/protocol_gcode_thread_grbl.h"

Protocol_CanCam::Protocol_CanCam()
{
    TargetBufferSize = 127;
    S_Scale = 1.0f;
    ToolStateIsAutomatic = 0;
    laserMode = 0;
}

Protocol_CanCam::~Protocol_CanCam()
{
    // The stream thread is created with a pointer to this object, so it has to stop before the
    // object goes.
    StopStreamThread();
}

QString Protocol_CanCam::GetName() { return QStringLiteral("CanCam"); }
bool Protocol_CanCam::SupportsBaudRate() { return true; }
bool Protocol_CanCam::SupportsFocusZ() { return false; }
bool Protocol_CanCam::UsesPowerScale() { return true; }

QByteArray Protocol_CanCam::GetHomeCommand() { return QByteArray(); }
QByteArray Protocol_CanCam::GetAbortCommand() { return QByteArray(); }

QByteArray Protocol_CanCam::GetLaserCommand(bool on, bool)
{
    return on ? QByteArrayLiteral("M03\n") : QByteArrayLiteral("M05\n");
}

std::unique_ptr<Protocol_GCode_Thread> Protocol_CanCam::CreateStreamThread()
{
    return std::make_unique<Protocol_GCode_Thread_Grbl>(this);
}

void Protocol_CanCam::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    // A null connection is still stored, which detaches the protocol from its old one.
    if (!connection)
        return;
    if (deviceProfile)
        deviceProfile->GetInt(QStringLiteral("BaudRate"), baudRate);
    if (connection->GetTypeKey() == 0) {
        if (auto* serial = qobject_cast<Connection_Serial*>(connection)) {
            // Rate and text mode are set before Open so that the port starts with them.
            serial->SetBaudRate(baudRate);
            serial->SetTextMode(true);
        }
    }
    connection->Open();
}

int Protocol_CanCam::GetBaudRate() { return ProfileBaudRate(); }
void Protocol_CanCam::SetBaudRate(int baud) { StoreBaudRate(baud); }
float Protocol_CanCam::GetPowerScale() { return ProfilePowerScale(); }
void Protocol_CanCam::SetPowerScale(float scale) { StorePowerScale(scale); }
