#include "gcode/protocol_tarnixcard.h"

#include "connections/connection_serial.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "foundation/displayunits.h"
#include "gcode/protocol_gcode_thread.h"
#include "planning/simulatorsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTransferPollMs = 100;

} // namespace

Protocol_TarnixCard::Protocol_TarnixCard()
{
    TargetBufferSize = 248;
    OmitLeadingZero = true;
}

Protocol_TarnixCard::~Protocol_TarnixCard()
{
    StopStreamThread();
}

// Both boards talk with hardware flow control at 250000 baud and are found
// by their USB ids.
void Protocol_TarnixCard::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    if (!connection)
        return;
    if (connection->GetTypeKey() == kConnSerial) {
        if (auto* serial = qobject_cast<Connection_Serial*>(connection)) {
            serial->SetHardwareFlow(true);
            serial->SetDTREnabled(true);
            serial->SetBaudRate(250000);
            serial->SetTextMode(true);
            serial->SetDeviceFilter(QStringLiteral("33241:8137,24597:7504"));
        }
    }
    connection->Open();
}

void Protocol_TarnixCard::SetDeviceProfile(DeviceProfile* profile)
{
    Protocol_GCode::SetDeviceProfile(profile);
    if (!profile)
        return;
    // The machines have a Z table that moves in absolute positive steps.
    profile->SetBool(QStringLiteral("EnableZ"), true);
    profile->SetBool(QStringLiteral("RelativeZOnly"), false);
    profile->SetBool(QStringLiteral("NegativeZ"), false);
}

bool Protocol_TarnixCard::GetTCPPort(quint16& port)
{
    port = 23;
    return true;
}

bool Protocol_TarnixCard::CanFillSimulatorSettings() { return true; }

bool Protocol_TarnixCard::FillSimulatorSettings(SimulatorSettings& settings)
{
    settings = SimulatorSettings();
    settings.MaxSpeedX = settings.MaxSpeedY = 166.66667f;   // 10000 mm/min
    settings.RapidSpeed = 58.333332f;                        // 3500 mm/min
    settings.MaxAccelX = settings.MaxAccelY = 1200.0f;
    settings.ScanAccelX = settings.ScanAccelY = 1200.0f;
    return true;
}

// The machine's file commands follow one another without waiting for each
// answer; a command still waiting for its "ok" would make the next one
// refused as if a job ran. So the next waits a moment for that answer. A
// streamed job is not waited for: commands stay refused while it runs.
bool Protocol_TarnixCard::SendRawCommand(const QByteArray& command, bool wait)
{
    WaitForCommandAnswer(kCommandAnswerWaitMs);
    return Protocol_GCode_Base::SendRawCommand(command + '\n', wait);
}

bool Protocol_TarnixCard::SupportsRotaryAxis(int axis) { return axis == 1; }
bool Protocol_TarnixCard::FindsPortAutomatically() { return true; }
bool Protocol_TarnixCard::SupportsClustering() { return true; }
bool Protocol_TarnixCard::SupportsConstantPowerOption() { return false; }
bool Protocol_TarnixCard::SupportsCutThrough() { return false; }
bool Protocol_TarnixCard::SupportsJogCommand() { return false; }
bool Protocol_TarnixCard::SupportsFocusZ() { return false; }
bool Protocol_TarnixCard::SupportsSupportHeight() { return true; }
bool Protocol_TarnixCard::SupportsBlowerSpeed() { return true; }
bool Protocol_TarnixCard::SupportsTestFire() { return true; }
bool Protocol_TarnixCard::SupportsRotarySetup() { return false; }

QByteArray Protocol_TarnixCard::GetLaserCommand(bool on, bool)
{
    return on ? QByteArrayLiteral("M3\n") : QByteArrayLiteral("M5\n");
}

QByteArray Protocol_TarnixCard::TestFireOn(float power)
{
    QByteArray text("fire ");
    AppendNumber(power, 2, text);
    text += '\n';
    return text;
}

QByteArray Protocol_TarnixCard::TestFireOff() { return QByteArrayLiteral("fire 0\n"); }
QByteArray Protocol_TarnixCard::GetPositionQueryCommand() { return QByteArrayLiteral("G21\n?\n"); }

bool Protocol_TarnixCard::InchUnits()
{
    const int mode = CurrentDisplayUnits().mode;
    return mode >= 2 && mode <= 5;
}

QByteArray Protocol_TarnixCard::HomeBeep() const
{
    QByteArray text;
    if (InchUnits())
        text += "G20\n";
    text += "M911 G4P0.1\nM912 G4P0.05\nM911 G4P0.1\nM912\n";
    return text;
}

// No return to the starting position: the head parks at the top and, when
// asked, at the finish position in machine millimetres.
QByteArray Protocol_TarnixCard::ReturnBlock(int originMode) const
{
    QByteArray text("G1 S0\nM5\nM2\n");
    if (originMode < 0 || originMode > 2)
        return text;
    text += "G21\nG0 Z50\n";
    if (EnableUserFinish) {
        text += "; return to user-defined finish pos\nG0 X";
        AppendNumber(UserFinishX, coordDecimals, text);
        text += " Y";
        AppendNumber(UserFinishY, coordDecimals, text);
        text += '\n';
    }
    if (InchUnits())
        text += "G20\n";
    return text;
}

QByteArray Protocol_TarnixCard::BlowerAirAssist(bool on, const CutSetting* layer, float scale) const
{
    if (!on)
        return QByteArrayLiteral("M09\n");
    QByteArray text("M08");
    if (layer && layer->GetSubLayer().blowerSpeedOverride) {
        text += " S";
        text += QByteArray::number(qlonglong(std::round(layer->GetSubLayer().blowerSpeedPercent * scale)));
    }
    text += '\n';
    return text;
}

void Protocol_TarnixCard::Post(const QString& text) const
{
    ReportMessage(text, 2);
}

void Protocol_TarnixCard::WaitProcessingEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kTransferPollMs);
        QThread::msleep(std::min<qint64>(kTransferPollMs, std::max<qint64>(0, ms - timer.elapsed())));
    }
}

bool Protocol_TarnixCard::MachineIdle()
{
    // A command of ours still awaiting its "ok" is not a running job.
    WaitForCommandAnswer(kCommandAnswerWaitMs);
    return IsConnected() && !IsJobRunning();
}

bool Protocol_TarnixCard::WaitForTransfer()
{
    Protocol_GCode_Thread* thread = GetStreamThread();
    if (!thread)
        return false;
    while (!done.load() && thread->progress.load() < 1.0f && IsConnected())
        WaitProcessingEvents(kTransferPollMs);
    if (!IsConnected())
        return false;
    // All bytes out and no verdict yet counts as sent; a verdict counts.
    return !done.load() || result.load();
}

bool Protocol_TarnixCard::UploadBinary(const QByteArray& command, const QByteArray& data)
{
    // The line feed that ended an earlier transfer may still await its "ok".
    WaitForCommandAnswer(kCommandAnswerWaitMs);
    if (!SendCommand(command + '\n', true)) {
        Post(QStringLiteral("KX: Upload failed"));
        return false;
    }
    QByteArray text = data.toHex();
    text += '\x1a';
    if (!SendCommand(text, true) && !WaitForTransfer()) {
        Post(QStringLiteral("Upload failed"));
        return false;
    }
    WaitProcessingEvents(settleMs);
    SendRawCommand(QByteArray(), false);
    return true;
}

bool Protocol_TarnixCard::ReadDeviceFile(const QString& path, QByteArray& content)
{
    QByteArray reply;
    const CaptureResult got = CaptureReply("cat " + CardPrefix() + path.toLocal8Bit(), reply);
    if (got != CaptureResult::Answered) {
        qWarning().noquote() << "Reading" << path << "from the machine failed:" << CaptureProblem(got);
        return false;
    }
    if (reply.startsWith("File not found:")) {
        qWarning().noquote() << "Reading" << path << "from the machine failed: the machine has no such file";
        return false;
    }
    content = reply;
    return true;
}

bool Protocol_TarnixCard::WriteDeviceFile(const QString& path, const QByteArray& content)
{
    return UploadBinary("upbin " + CardPrefix() + path.toLocal8Bit(), content);
}
