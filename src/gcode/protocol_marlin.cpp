/*
 * Supplies the Marlin side of a G-code controller: its options, the connection set-up, the short
 * commands for homing, position and test fire, and the stream thread. Three options read in
 * LoadSettings decide how the laser is addressed: as a spindle, as a fan output or by power on the
 * moves, and with which tool number. PowerRestoreText has to recognise the same forms that the job
 * writer puts out, so the two must change together.
 */
#include "gcode/protocol_marlin.h"

#include "connections/connection_serial.h"

#include "gcode/protocol_gcode_thread_marlin.h"

#include "devicecore/deviceprofile.h"

#include <QStringList>

Protocol_Marlin::Protocol_Marlin()
{
    baudRate = 250000;
    TargetBufferSize = 127;
    S_Scale = 255;
    ToolStateIsAutomatic = 1;
    SkipWhiteSpeed = 100;
}

Protocol_Marlin::~Protocol_Marlin()
{
    // CreateStreamThread hands this object to the thread, so the thread is stopped while the
    // Marlin part still exists; in the base destructor, virtual calls would no longer reach these
    // overrides.
    StopStreamThread();
}

void Protocol_Marlin::LoadSettings()
{
    Protocol_GCode::LoadSettings();
    // Reset before the profile is asked, so that without a profile no choice from an earlier load
    // survives.
    MarlinToolIndex = 0;
    MarlinUseM3 = false;
    MarlinUseInlinePower = false;
    if (deviceProfile) {
        deviceProfile->GetInt(QStringLiteral("MarlinToolIndex"), MarlinToolIndex);
        deviceProfile->GetBool(QStringLiteral("MarlinUseM3"), MarlinUseM3);
        deviceProfile->GetBool(QStringLiteral("MarlinUseInlinePower"), MarlinUseInlinePower);
    }
    // Comes after the base class has loaded, so it overrides whatever that load left here.
    homeOnStartup = false;
}

QString Protocol_Marlin::GetName() { return QStringLiteral("Marlin"); }
bool Protocol_Marlin::HasMachineSettings() { return true; }
bool Protocol_Marlin::SupportsBaudRate() { return true; }
bool Protocol_Marlin::UsesPowerScale() { return true; }
bool Protocol_Marlin::SupportsTestFire() { return true; }
bool Protocol_Marlin::EndsWithProgramEnd() { return false; }

QByteArray Protocol_Marlin::GetHomeCommand() { return QByteArrayLiteral("G28\n"); }
QByteArray Protocol_Marlin::GetPositionQueryCommand() { return QByteArrayLiteral("M114\n"); }

QByteArray Protocol_Marlin::TestFireOn(float power)
{
    QByteArray text = MarlinUseM3 || MarlinUseInlinePower ? QByteArrayLiteral("M03 ") : QByteArrayLiteral("M106 ");
    if (MarlinToolIndex != 0) {
        text += 'P';
        // A single character holds the tool number, so it has to be 1 to 9 here. Tool 2 at 20
        // percent with a scale of 255 gives "M106 P2 S" and the value 51.
        text += char('0' + MarlinToolIndex);
        text += ' ';
    }
    text += 'S';
    AppendNumber(power / 100.0f * S_Scale, 1, text);
    text += '\n';
    return text;
}

QByteArray Protocol_Marlin::TestFireOff() { return GetLaserCommand(false, false); }
QByteArray Protocol_Marlin::GetAbortCommand() { return QByteArray(); }

QByteArray Protocol_Marlin::GetLaserCommand(bool on, bool)
{
    // Switching on yields no text here, because a power value has to go with it; SetLaserState
    // writes that line.
    if (on)
        return QByteArray();
    if (snapMakerHeader)
        return QByteArrayLiteral("M05\n");
    QByteArray text = MarlinUseM3 || MarlinUseInlinePower ? QByteArrayLiteral("M05") : QByteArrayLiteral("M106 S0");
    if (MarlinToolIndex != 0) {
        text += " P";
        text += char('0' + MarlinToolIndex);
    }
    text += '\n';
    return text;
}

QByteArray Protocol_Marlin::PowerRestoreText(const QByteArray& line)
{
    auto asLine = [&line] { return line.endsWith('\n') ? line : line + '\n'; };
    // The laser's own command: M3 (or M4) where the job switches it so, else
    // the fan output M106, of the chosen tool when there is one. A SnapMaker
    // blows its air through M106, which is no laser power.
    if (snapMakerHeader || MarlinUseM3 || MarlinUseInlinePower) {
        static const char* const kSpindleWords[] = {"M03 ", "M3 ", "M04 ", "M4 "};
        for (const char* word : kSpindleWords) {
            if (line.startsWith(word))
                return asLine();
        }
    } else if (line.startsWith("M106 ")) {
        if (MarlinToolIndex == 0 || line.contains(QByteArray("P") + char('0' + MarlinToolIndex)))
            return asLine();
        return QByteArray();
    }
    // Inline power rides on the moves as " I S" and the value.
    if (!MarlinUseInlinePower || !(line.startsWith("G1") || line.startsWith("G0")))
        return QByteArray();
    const int at = line.indexOf(" I S");
    if (at < 0)
        return QByteArray();
    const int from = at + 4;
    int end = from;
    while (end < line.size() && line[end] != ' ' && line[end] != '\n' && line[end] != '\r')
        ++end;
    // From "G1 X5 I S127.5 F600" the value runs up to the next blank, and the result is "G1 I
    // S127.5": the power without any axis word.
    return "G1 I S" + line.mid(from, end - from) + '\n';
}

std::unique_ptr<Protocol_GCode_Thread> Protocol_Marlin::CreateStreamThread()
{
    return std::make_unique<Protocol_GCode_Thread_Marlin>(this);
}

void Protocol_Marlin::ParseSettingWords(const QString& line, QMap<char, QVariant>& words)
{
    words.clear();
    const QStringList parts = line.split(QLatin1Char(' '));
    for (const QString& word : parts) {
        // Two blanks in a row give an empty word, which has to be caught before its first letter
        // is read.
        if (word.isEmpty() || !word[0].isLetter())
            continue;
        words.insert(word[0].toLatin1(), QVariant(word.mid(1)));
    }
}

// The Marlin classes read their two port options before they look at the
// connection, so a later connection finds them already in place.
void Protocol_Marlin::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    if (deviceProfile) {
        deviceProfile->GetInt(QStringLiteral("BaudRate"), baudRate);
        deviceProfile->GetBool(QStringLiteral("EnableDTR"), enableDTR);
    }
    if (!connection)
        return;
    if (connection->GetTypeKey() == 0) {
        if (auto* serial = qobject_cast<Connection_Serial*>(connection)) {
            // These have to be set before Open below, so that the port opens with them.
            serial->SetBaudRate(baudRate);
            serial->SetDTREnabled(enableDTR);
            serial->SetTextMode(true);
        }
    }
    connection->Open();
}

int Protocol_Marlin::GetBaudRate() { return ProfileBaudRate(); }
void Protocol_Marlin::SetBaudRate(int baud) { StoreBaudRate(baud); }
float Protocol_Marlin::GetPowerScale() { return ProfilePowerScale(); }
void Protocol_Marlin::SetPowerScale(float scale) { StorePowerScale(scale); }
