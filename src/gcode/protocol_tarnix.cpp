/*
 * Configures the GRBL base for the first Tarnix generation, mostly through fixed capability
 * answers. ConfigureConnection stores the connection, prepares it if it is serial, and opens it.
 * The A3 and A4 classes inherit all of this and add only a name and a destructor.
 */
#include "gcode/protocol_tarnix.h"

#include "connections/connection_serial.h"
#include "devicecore/connectiontypeinfo.h"

Protocol_Tarnix::Protocol_Tarnix()
{
    // Greets and keeps the link alive with a bare line feed, not "G0".
    bareLineFeedKeepAlive = true;
    OmitLeadingZero = false;
}

Protocol_Tarnix::~Protocol_Tarnix()
{
    StopStreamThread();
}

void Protocol_Tarnix::ConfigureConnection(Connection* newConnection)
{
    // Null is stored as well, which drops the previous connection; nothing is opened then.
    connection = newConnection;
    if (!connection)
        return;
    if (connection->GetTypeKey() == kConnSerial) {
        if (auto* serial = dynamic_cast<Connection_Serial*>(connection)) {
            // The device filter is set only while no port is chosen, so a port the user has named
            // is kept.
            if (serial->PortName().isEmpty())
                serial->SetDeviceFilter(QStringLiteral("9025:67"));
            serial->SetTextMode(true);
        }
    }
    // Reached for every connection type; only the preparation above is limited to serial ones.
    connection->Open();
}

bool Protocol_Tarnix::SupportsRotaryAxis(int axis) { return axis == 1; }
bool Protocol_Tarnix::CanFillSimulatorSettings() { return true; }
bool Protocol_Tarnix::FindsPortAutomatically() { return false; }
bool Protocol_Tarnix::SupportsClustering() { return false; }
bool Protocol_Tarnix::SupportsConstantPowerOption() { return false; }
bool Protocol_Tarnix::SupportsCutThrough() { return true; }
bool Protocol_Tarnix::SupportsJogCommand() { return false; }
bool Protocol_Tarnix::SupportsFocusZ() { return false; }
bool Protocol_Tarnix::SupportsSupportHeight() { return false; }
bool Protocol_Tarnix::SupportsBlowerSpeed() { return false; }
bool Protocol_Tarnix::HidesFastPausing() { return true; }
bool Protocol_Tarnix::SupportsTestFire() { return true; }
bool Protocol_Tarnix::SupportsRotarySetup() { return true; }
bool Protocol_Tarnix::SupportsControllerFiles() { return false; }
