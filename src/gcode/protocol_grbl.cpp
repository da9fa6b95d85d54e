/*
 * Supplies the GRBL command texts, capability answers and connection setup that the streaming base
 * class asks for. Moves go out either as "$J=" jogs or through the plain G-code base, while
 * overrides bypass both as single bytes queued on the stream thread. ToolStateIsAutomatic,
 * laserSelect and S_Scale decide which laser words and power values are sent, and variants change
 * the behaviour by overriding the capability methods or resetting the constructor's values.
 */
#include "gcode/protocol_grbl.h"

#include "connections/connection_serial.h"
#include "devicecore/deviceprofile.h"
#include "gcode/protocol_gcode_thread_grbl.h"

Protocol_GRBL::Protocol_GRBL()
{
    // Defaults for plain GRBL; a variant's constructor runs later and may replace them, as the
    // iLaser does with a TargetBufferSize of 250.
    baudRate = 115200;
    TargetBufferSize = 127;
    S_Scale = 1000;
    ToolStateIsAutomatic = 1;
}

Protocol_GRBL::~Protocol_GRBL()
{
    // The stream thread holds a pointer to this object, so it has to end before the object is
    // taken apart.
    StopStreamThread();
}

void Protocol_GRBL::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    if (!connection)
        return;
    // A key of another type (or a rate that is no rate) keeps the value the
    // protocol has.
    if (deviceProfile) {
        int baud = 0;
        if (deviceProfile->GetInt(QStringLiteral("BaudRate"), baud) && baud > 0)
            baudRate = baud;
        deviceProfile->GetBool(QStringLiteral("EnableDTR"), dtrEnabled);
    }
    // Speed, DTR and text mode apply to serial ports alone and are set before Open; another kind
    // of connection is just opened.
    if (connection->GetTypeKey() == kConnSerial) {
        if (auto* serial = dynamic_cast<Connection_Serial*>(connection)) {
            serial->SetBaudRate(baudRate);
            serial->SetDTREnabled(dtrEnabled);
            serial->SetTextMode(true);
        }
    }
    connection->Open();
}

QString Protocol_GRBL::GetName() { return QStringLiteral("GRBL"); }
bool Protocol_GRBL::IsGrbl() { return true; }
bool Protocol_GRBL::HasMachineSettings() { return true; }
bool Protocol_GRBL::CanFillSimulatorSettings() { return true; }

bool Protocol_GRBL::SupportsBaudRate() { return true; }
bool Protocol_GRBL::SupportsClustering() { return true; }
bool Protocol_GRBL::SupportsFocusZ() { return false; }
bool Protocol_GRBL::SupportsConstantPowerOption() { return true; }
bool Protocol_GRBL::SupportsCutThrough() { return true; }
bool Protocol_GRBL::UsesPowerScale() { return true; }
bool Protocol_GRBL::SupportsTestFire() { return true; }
bool Protocol_GRBL::SupportsContinuousJogXY() { return true; }
bool Protocol_GRBL::SupportsJogCommand() { return true; }
bool Protocol_GRBL::DwellIsMilliseconds() { return false; }

QByteArray Protocol_GRBL::GetHomeCommand() { return QByteArrayLiteral("$H\n"); }
// GRBL's soft reset is a realtime character, acted on without a line end, unlike "$H", which is an
// ordinary line.
QByteArray Protocol_GRBL::GetAbortCommand() { return QByteArray(1, '\x18'); }

QByteArray Protocol_GRBL::GetLaserCommand(bool on, bool dynamic)
{
    if (!on)
        return QByteArrayLiteral("M5\n");
    // M4 needs all three conditions; a layer that forces constant power (laserSelect not 0) gets
    // M3 even when dynamic is asked for.
    return dynamic && ToolStateIsAutomatic == 1 && laserSelect == 0 ? QByteArrayLiteral("M4\n")
                                                                     : QByteArrayLiteral("M3\n");
}

// Feed hold and cycle start exist only where the controller switches the
// laser itself (variable-power mode); otherwise the stream turns it off.
QByteArray Protocol_GRBL::GetPauseCommand() { return ToolStateIsAutomatic == 1 ? QByteArrayLiteral("!") : QByteArray(); }
QByteArray Protocol_GRBL::GetResumeCommand() { return ToolStateIsAutomatic == 1 ? QByteArrayLiteral("~") : QByteArray(); }

bool Protocol_GRBL::SupportsLiveOverrides() { return userJob.load(); }

namespace {

// Steps 0, 1, 2, -1, -2 to the override byte; 0 for any other step.
char OverrideByte(int step, char reset, char plusOne, char plusTen, char minusOne, char minusTen)
{
    switch (step) {
    case 0:
        return reset;
    case 1:
        return plusOne;
    case 2:
        return plusTen;
    case -1:
        return minusOne;
    case -2:
        return minusTen;
    default:
        return 0;
    }
}

} // namespace

bool Protocol_GRBL::AdjustFeedOverride(int step)
{
    // The arguments follow OverrideByte's order (reset, +1, +10, -1, -10), not the byte values:
    // step 2 sends 0x91, feed up 10 percent. Step 3 gives 0 and the call returns false.
    const char byte = OverrideByte(step, '\x90', '\x93', '\x91', '\x94', '\x92');
    Protocol_GCode_Thread* thread = GetStreamThread();
    if (!byte || !thread)
        return false;
    thread->QueueRealtimeByte(byte);
    return true;
}

bool Protocol_GRBL::AdjustPowerOverride(int step)
{
    // Same order as for the feed: step -1 sends 0x9D, power down 1 percent.
    const char byte = OverrideByte(step, '\x99', '\x9C', '\x9A', '\x9D', '\x9B');
    Protocol_GCode_Thread* thread = GetStreamThread();
    if (!byte || !thread)
        return false;
    thread->QueueRealtimeByte(byte);
    return true;
}

bool Protocol_GRBL::MoveTo(float x, float y, float speed, float power, bool absolute)
{
    // A jog carries no power, so that argument matters for the plain move alone.
    // SupportsJogCommand is virtual: a variant answering false gets the plain moves whatever the
    // device setting says.
    if (SupportsJogCommand() && EnableGrblJCommand)
        return SendJogMove(x, y, speed, absolute);
    return Protocol_GCode::MoveTo(x, y, speed, power, absolute);
}

bool Protocol_GRBL::JogZ(float distance, float speed, float power, bool absolute)
{
    if (SupportsJogCommand() && EnableGrblJCommand)
        return SendJogZA(distance, 0.0f, speed, absolute);
    return Protocol_GCode::JogZ(distance, speed, power, absolute);
}

bool Protocol_GRBL::JogA(float distance, float speed, float power, bool absolute)
{
    if (SupportsJogCommand() && EnableGrblJCommand)
        return SendJogZA(0.0f, distance, speed, absolute);
    return Protocol_GCode::JogA(distance, speed, power, absolute);
}

bool Protocol_GRBL::SetOriginHere(int axis)
{
    if (axis < 0 || axis > 2 || !CanTakeMachineCommand())
        return false;
    // With swapped axes the machine's X is the user's Y: axis 0 becomes 1 and the command ends in
    // "Y0". Z is never swapped.
    if (swapXY && axis < 2)
        axis = 1 - axis;
    QByteArray text("G10 L20 P1 ");
    // X, Y and Z are consecutive characters, which is why axis must be 0 to 2 here.
    text += char('X' + axis);
    text += '0';
    return StartJob(text, false, true) == TransferDone;
}

QByteArray Protocol_GRBL::TestFireOn(float power)
{
    // M3 keeps the beam on while the head stands still, which M4 would not, and GRBL's laser mode
    // lights it only in a feed motion mode, hence the G1.
    QByteArray text("M3\nG1 F100 S");
    // Power is in percent: 20 with an S_Scale of 1000 gives S200.
    AppendNumber(power / 100.0f * S_Scale, 1, text);
    text += '\n';
    return text;
}

// Power goes to zero first, then G0 leaves the feed mode TestFireOn set, then the laser is
// switched off.
QByteArray Protocol_GRBL::TestFireOff() { return QByteArrayLiteral("S0\nG0\nM5\n"); }

std::unique_ptr<Protocol_GCode_Thread> Protocol_GRBL::CreateStreamThread()
{
    return std::make_unique<Protocol_GCode_Thread_Grbl>(this);
}

int Protocol_GRBL::GetBaudRate() { return ProfileBaudRate(); }
void Protocol_GRBL::SetBaudRate(int baud) { StoreBaudRate(baud); }
float Protocol_GRBL::GetPowerScale() { return ProfilePowerScale(); }
void Protocol_GRBL::SetPowerScale(float scale) { StorePowerScale(scale); }
