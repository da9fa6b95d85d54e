#include "gcode/protocol_gerbil_stm.h"

#include "connections/connection_serial.h"

Protocol_Gerbil_STM::Protocol_Gerbil_STM()
{
    TargetBufferSize = 250;
}

Protocol_Gerbil_STM::~Protocol_Gerbil_STM()
{
    StopStreamThread();
}

QString Protocol_Gerbil_STM::GetName() { return QStringLiteral("Gerbil-STM"); }
bool Protocol_Gerbil_STM::SupportsBaudRate() { return false; }
bool Protocol_Gerbil_STM::FindsPortAutomatically() { return true; }
bool Protocol_Gerbil_STM::SupportsConstantPowerOption() { return false; }
bool Protocol_Gerbil_STM::DwellIsMilliseconds() { return true; }

// The board enumerates as an STM virtual port with a fixed speed; a port the
// user chose is kept, otherwise the board is looked for by its USB ids.
void Protocol_Gerbil_STM::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    if (!connection)
        return;
    if (connection->GetTypeKey() == 0) {
        if (auto* serial = qobject_cast<Connection_Serial*>(connection)) {
            serial->SetBaudRate(230400);
            serial->SetDTREnabled(true);
            serial->SetTextMode(true);
            if (serial->PortName().isEmpty())
                serial->SetDeviceFilter(QStringLiteral("22336:1155"));
        }
    }
    connection->Open();
}

int Protocol_Gerbil_STM::GetBaudRate() { return 0; }
void Protocol_Gerbil_STM::SetBaudRate(int) {}
