// xTool machine commands outside a job: connection, homing, position, user
// origin and finish position, jogs, manual moves and frames. Every motion is
// a small job wrapped in the machine's motor on/off codes.

#include "gcode/protocol_xtool.h"

#include "connections/connection.h"
#include "connections/connection_serial.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "foundation/displayunits.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_gcode_thread_xtool.h"

#include <QDebug>
#include <QStringList>
#include <QThread>

#include <cmath>

namespace {

// Turns homing, jogs, moves and frames into G-code and passes it to the streaming machinery that
// Start sets up. Callers first go through CanTakeMachineCommand, which refuses while a job runs or
// the link is down. Manual moves then build a text and end in SendMotion; frames run from
// BeginFrame through their EmitMove calls to EndFrame. The unit mode, length factor and decimals
// are shared state that the number writers read, so they must be set before a coordinate is
// written. Rotary settings are shared too: BeginFrame sets them and EndFrame resets them.
constexpr int kHomeWaitSteps = 10;
constexpr int kHomeWaitMs = 100;
constexpr int kFrameSettleMs = 500;
constexpr int kFramePollMs = 100;
constexpr float kFrameNear = 0.1f;   // mm; a head this close needs no rapid to the start

} // namespace

Protocol_XTool::Protocol_XTool()
{
    // The baud rate and DTR set here hold until ConfigureConnection finds values in the profile.
    baudRate = 230400;
    enableDTR = false;
    TargetBufferSize = 128;
    // Full power is S1000, so AppendPower turns 25 percent into 250.
    S_Scale = 1000.0f;
    EnableUserFinish = true;
    UserFinishX = 0;
    UserFinishY = 0;
    rotaryOn = false;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
    circumference = 100.0f;
    laserMode = 0;   // constant power, always
}

Protocol_XTool::~Protocol_XTool()
{
    // The thread was given a pointer to this object, so it is stopped while the derived part still
    // exists.
    StopStreamThread();
}

QString Protocol_XTool::GetName() { return QStringLiteral("xTool"); }
QString Protocol_XTool::GetFileTypeName() { return QStringLiteral("GCode"); }

QStringList Protocol_XTool::GetFileExtension()
{
    return {QStringLiteral("gc"), QStringLiteral("g"), QStringLiteral("gcode"),
            QStringLiteral("txt"), QStringLiteral("nc"), QStringLiteral("ngc")};
}

bool Protocol_XTool::IsXTool() { return true; }
bool Protocol_XTool::SupportsAJog() { return false; }
bool Protocol_XTool::SupportsMaterialHeight() { return false; }
bool Protocol_XTool::SupportsTestFire() { return true; }
bool Protocol_XTool::SupportsRotarySetup() { return true; }

// Only the end of the identification counts. An empty one is not an S1, so homing then uses M28
// and the rotary letter comes from the job options.
bool Protocol_XTool::IsS1Model() const { return GetControllerIdentification().endsWith(QLatin1String("S1")); }

QByteArray Protocol_XTool::GetHomeCommand()
{
    return IsS1Model() ? QByteArrayLiteral("M111 S3\n") : QByteArrayLiteral("M28\n");
}

QByteArray Protocol_XTool::GetAbortCommand() { return QByteArrayLiteral("M108\n"); }

QByteArray Protocol_XTool::GetLaserCommand(bool on, bool dynamic)
{
    if (!on)
        return QByteArrayLiteral("M5\nM9 S0 N0\n");
    // forcedConstantPower wins over the caller's wish for dynamic power. ShowFrame asks for
    // constant power, ShowTightFrame for dynamic.
    return dynamic && !forcedConstantPower ? QByteArrayLiteral("M4\n") : QByteArrayLiteral("M3\n");
}

QByteArray Protocol_XTool::GetLaserModeWord() { return QByteArrayLiteral("M4"); }

QByteArray Protocol_XTool::GetAirAssistCommand(bool on, const CutSetting*)
{
    if (!on)
        return QByteArrayLiteral("M15 S0\n");
    bool m7 = false;
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("AirAssistM7"), m7);
    // With AirAssistM7 set, switching on yields just an empty line; the off command above does not
    // depend on the setting.
    return m7 ? QByteArrayLiteral("\n") : QByteArrayLiteral("M15 S4\n");
}

// The offset is a relative move in millimetres whatever the display units are. G90 follows before
// M368 so that the machine is back in absolute mode.
QByteArray Protocol_XTool::GetFocusProbeCommand() { return QByteArrayLiteral("G91\nG21\nG0 X-21.5 Y12.5\nG90\nM368\n"); }
QByteArray Protocol_XTool::GetPositionQueryCommand() { return QByteArrayLiteral("?\n"); }

QByteArray Protocol_XTool::TestFireOn(float power)
{
    QByteArray text("M3\nG1 F100 S");
    // Power is a percentage: 5 with an S_Scale of 1000 gives 5 * 1000 * 0.01 = 50.
    AppendNumber(power * S_Scale * 0.01f, 1, text);
    text += '\n';
    return text;
}

QByteArray Protocol_XTool::TestFireOff() { return QByteArrayLiteral("S0\nG0\nM5\nM9 S0 N0\n"); }

void Protocol_XTool::ConfigureConnection(Connection* newConnection)
{
    connection = newConnection;
    if (!connection)
        return;
    if (deviceProfile) {
        int baud = 0;
        // Zero or a negative rate in the profile is ignored and the present rate stays.
        if (deviceProfile->GetInt(QStringLiteral("BaudRate"), baud) && baud > 0)
            baudRate = baud;
        deviceProfile->GetBool(QStringLiteral("EnableDTR"), enableDTR);
    }
    if (connection->GetTypeKey() == kConnSerial) {
        if (auto* serial = dynamic_cast<Connection_Serial*>(connection)) {
            serial->SetBaudRate(baudRate);
            serial->SetDTREnabled(enableDTR);
            serial->SetTextMode(true);
        }
    }
    // Opened last, so a serial port already has its rate, DTR and text mode.
    connection->Open();
}

void Protocol_XTool::LoadSettings()
{
    if (!deviceProfile)
        return;
    DeviceProfile& profile = *deviceProfile;
    profile.GetFloat(QStringLiteral("UserOriginX"), UserOriginX);
    profile.GetFloat(QStringLiteral("UserOriginY"), UserOriginY);
    profile.GetBool(QStringLiteral("EnableUserFinish"), EnableUserFinish);
    profile.GetFloat(QStringLiteral("UserFinishX"), UserFinishX);
    profile.GetFloat(QStringLiteral("UserFinishY"), UserFinishY);
    // Set to its default before the read, so a value from an earlier load does not carry over; the
    // same is done for the other settings reset in this method.
    SkipWhiteFlag = false;
    profile.GetBool(QStringLiteral("SkipWhiteFlag"), SkipWhiteFlag);
    SkipWhiteSpeed = 0;
    profile.GetFloat(QStringLiteral("SkipWhiteSpeed"), SkipWhiteSpeed);
    // True only when white skipping is on and its speed is exactly 0; a speed of 0 with skipping
    // off does not count.
    skipWhiteAtZeroSpeed = SkipWhiteFlag && SkipWhiteSpeed == 0;
    UseG0ForOverscan = false;
    profile.GetBool(QStringLiteral("UseG0ForOverscan"), UseG0ForOverscan);
    profile.GetBool(QStringLiteral("EnableGrblJCommand"), EnableGrblJCommand);
    profile.GetBool(QStringLiteral("ForceSValueOutput"), ForceSValueOutput);
    OptimizeZ = false;
    profile.GetBool(QStringLiteral("OptimizeZ"), OptimizeZ);
    homeOnStartup = profile.HomeOnStartup;
    int transferMode = 0;
    profile.GetInt(QStringLiteral("TransferMode"), transferMode);
    // Every mode other than 0 counts as synchronous.
    synchronousTransfer = transferMode != 0;
}

bool Protocol_XTool::Start()
{
    // Loaded before the thread exists, so the thread starts with the profile's values. They are
    // loaded even when the missing connection then makes this return false.
    LoadSettings();
    if (!connection)
        return false;
    auto thread = std::make_unique<Protocol_GCode_Thread_XTool>(this);
    // The raw pointer is taken before the move below empties the unique_ptr; start() needs it
    // afterwards.
    Protocol_GCode_Thread* started = thread.get();
    started->setObjectName(QStringLiteral("xtool stream"));
    SetStreamThread(std::move(thread));
    started->start(QThread::HighPriority);
    return true;
}

bool Protocol_XTool::IsJobRunning()
{
    Protocol_GCode_Thread* thread = GetStreamThread();
    // Three states count as running: the thread is sending, a job is pending, or the machine is
    // still working after the sending ended. Without a thread nothing runs.
    return thread && (thread->busy.load() || pending.load() || thread->deviceWorking.load());
}

bool Protocol_XTool::Pause()
{
    Protocol_GCode_Thread* thread = GetStreamThread();
    if (!thread)
        return true;
    // Nothing to pause is answered with false, while a missing thread above is answered with true.
    if (!thread->busy.load() && !thread->deviceWorking.load())
        return false;
    thread->paused = true;
    thread->Wake();
    return true;
}

bool Protocol_XTool::Stop()
{
    Protocol_GCode_Thread* thread = GetStreamThread();
    if (!thread)
        return true;
    if (thread->busy.load() || thread->deviceWorking.load()) {
        // A running job is stopped through the thread: the flag is set first, then the thread is
        // woken to see it. Only an idle machine gets the abort command directly from here.
        thread->abortRequested = true;
        thread->Wake();
        return true;
    }
    SendCommand(GetAbortCommand(), true);
    return true;
}

bool Protocol_XTool::CanTakeMachineCommand()
{
    return !IsJobRunning() && IsConnected();
}

bool Protocol_XTool::Home()
{
    if (!CanTakeMachineCommand())
        return false;
    // Gives an earlier command up to ten waits of 100 ms, about one second, to finish. If it has
    // not finished by then, or the link drops, homing is refused and nothing is sent.
    for (int step = 0; !done.load(); ++step) {
        if (step >= kHomeWaitSteps || !IsConnected())
            return false;
        QThread::msleep(kHomeWaitMs);
    }
    HandOver(GetHomeCommand(), false, false);
    return true;
}

bool Protocol_XTool::AutoFocus(float)
{
    if (!CanTakeMachineCommand())
        return false;
    return SendCommand(GetFocusProbeCommand(), false);
}

bool Protocol_XTool::QueryPosition(float& x, float& y, float& z, float& a)
{
    if (!CanTakeMachineCommand())
        return false;
    // On failure the caller's four values stay untouched; the head fields are read only after an
    // answer.
    if (!AskHeadPosition(GetPositionQueryCommand()))
        return false;
    x = headX.load();
    y = headY.load();
    z = headZ.load();
    a = headA.load();
    return true;
}

bool Protocol_XTool::SetUserOriginHere()
{
    if (!CanTakeMachineCommand())
        return false;
    if (!AskHeadPosition(QByteArrayLiteral("?\n\n")))
        return false;
    UserOriginX = headX.load();
    UserOriginY = headY.load();
    // The profile gets the same origin as the members, so a later LoadSettings does not bring back
    // the old one.
    if (deviceProfile) {
        deviceProfile->SetFloat(QStringLiteral("UserOriginX"), UserOriginX);
        deviceProfile->SetFloat(QStringLiteral("UserOriginY"), UserOriginY);
    }
    return true;
}

bool Protocol_XTool::SetFinishPositionHere()
{
    if (!CanTakeMachineCommand())
        return false;
    if (!AskHeadPosition(GetPositionQueryCommand()))
        return false;
    return TakeHeadAsFinishPosition();
}

void Protocol_XTool::UpdateOutputUnits()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    unitMode = units.mode;
    lengthFactor = units.mode >= 2 ? units.distanceFactor : 1.0f;
    // Written as a negated comparison so that zero, negative and NaN factors all fall back to 1.
    if (!(lengthFactor > 0.0f))
        lengthFactor = 1.0f;
}

void Protocol_XTool::AppendUnitLine(QByteArray& out)
{
    // Besides writing the line, this sets the factor and the decimals for the numbers that follow,
    // so it must run before the first coordinate is appended.
    UpdateOutputUnits();
    if (unitMode >= 2) {
        out += "G20\n";
        coordDecimals = 4;
    } else {
        out += "G21\n";
        coordDecimals = 3;
    }
}

float Protocol_XTool::OutputFeed(float speed) const
{
    // Speeds are per second and feeds per minute. These two modes divide by 25.4 and ignore
    // lengthFactor: a speed of 25.4 gives 60. Otherwise, with a factor of 1, a speed of 100 gives
    // 6000.
    if (unitMode == 4 || unitMode == 5)
        return speed * 60.0f / 25.4f;
    return speed * 60.0f * lengthFactor;
}

void Protocol_XTool::AppendFeed(float speed, QByteArray& out) const
{
    // Feeds get one decimal fewer than coordinates: two after G21, three after G20.
    AppendNumber(OutputFeed(speed), coordDecimals - 1, out);
}

void Protocol_XTool::AppendPower(float power, QByteArray& out) const
{
    AppendNumber(power / 100.0f * S_Scale, powerDecimals, out);
}

bool Protocol_XTool::SendMotion(const QByteArray& text)
{
    qDebug().noquote() << "xTool manual move:" << text;
    // True means that the job was accepted, not that the move has ended.
    return StartJob(text, false, true) == TransferDone;
}

bool Protocol_XTool::JogX(float distance, float speed, float power, bool absolute)
{
    // In a relative jog the zero leaves Y where it is; JogY does the same for X.
    return MoveTo(distance, 0.0f, speed, power, absolute);
}

bool Protocol_XTool::JogY(float distance, float speed, float power, bool absolute)
{
    return MoveTo(0.0f, distance, speed, power, absolute);
}

bool Protocol_XTool::JogZ(float distance, float speed, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    bool negativeZ = false;
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("NegativeZ"), negativeZ);
    QByteArray text;
    AppendUnitLine(text);
    text += "G54\n";
    text += absolute ? "G90\n" : "G91\n";
    text += speed != 0.0f ? "G1 " : "G0 ";
    text += "Z ";
    // With NegativeZ set the sign is flipped, for absolute targets as well as for distances: 5 is
    // sent as -5 before scaling.
    AppendNumber((negativeZ ? -distance : distance) * lengthFactor, coordDecimals, text);
    // A speed of 0 selected G0 above, and a rapid carries neither feed nor power, so F and S are
    // left out together.
    if (speed != 0.0f) {
        text += "F";
        AppendFeed(speed, text);
        text += " S";
        AppendPower(power, text);
    }
    // Ends relative mode after the move, so later commands start from absolute coordinates.
    text += "\nG90\n";
    if (power != 0.0f)
        text += TestFireOn(power);
    return SendMotion(text);
}

bool Protocol_XTool::JogA(float distance, float speed, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    UpdateOutputUnits();
    // AppendUnitLine is not used here, so the decimals are set by hand; a value left from an
    // earlier inch job would otherwise also reach AppendFeed.
    coordDecimals = 3;
    QByteArray text("G21\nG54\n");
    text += absolute ? "G90\n" : "G91\n";
    text += speed != 0.0f ? "G1 " : "G0 ";
    text += " A";
    AppendNumber(distance * lengthFactor, coordDecimals, text);
    if (speed != 0.0f) {
        text += "F";
        AppendFeed(speed, text);
        text += " S";
        AppendPower(power, text);
    }
    text += "\nG90\n";
    if (power != 0.0f)
        text += TestFireOn(power);
    return SendMotion(text);
}

bool Protocol_XTool::MoveTo(float x, float y, float speed, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    // The motors are switched on before the move and released by M18 after it, once G90 has
    // restored absolute mode.
    QByteArray text("M17 S1\nM106 S1\n");
    AppendUnitLine(text);
    text += absolute ? "G90\n" : "G91\n";
    text += speed != 0.0f ? "G1 " : "G0 ";
    text += " X";
    AppendNumber(x * lengthFactor, coordDecimals, text);
    text += " Y";
    AppendNumber(y * lengthFactor, coordDecimals, text);
    if (speed != 0.0f) {
        text += " F";
        AppendFeed(speed, text);
        text += " S";
        AppendPower(power, text);
    }
    text += "\nG90\nM18\n";
    return SendMotion(text);
}

bool Protocol_XTool::MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute)
{
    if (!CanTakeMachineCommand())
        return false;
    QByteArray text("M17 S1\nM106 S1\n");
    AppendUnitLine(text);
    text += "G54\n";
    text += absolute ? "G90\n" : "G91\n";
    text += speedXY != 0.0f ? "G1 " : "G0 ";
    text += " X";
    AppendNumber(x * lengthFactor, coordDecimals, text);
    text += " Y";
    AppendNumber(y * lengthFactor, coordDecimals, text);
    if (speedXY != 0.0f) {
        text += " F";
        AppendFeed(speedXY, text);
        text += " S";
        AppendPower(power, text);
    }
    text += '\n';
    // Z gets its own line after X and Y, so the head travels first and the table follows, each
    // with its own feed. The power belongs to the first line only.
    text += speedZ != 0.0f ? "G1 " : "G0 ";
    text += " Z";
    AppendNumber(z * lengthFactor, coordDecimals, text);
    if (speedZ != 0.0f) {
        text += " F";
        AppendFeed(speedZ, text);
    }
    text += "\nG90\nM2\n";
    return SendMotion(text);
}

void Protocol_XTool::SetUpRotary(const JobOutputOptions& options)
{
    // Starts from the defaults, so an axis letter or scale from an earlier job cannot survive into
    // one without a rotary.
    ResetRotary();
    rotaryOn = options.rotaryEnabled;
    if (!rotaryOn)
        return;
    const int axis = options.rotaryAxis;
    // An S1 uses U whatever axis the options name. Elsewhere an index outside 0 to 4 falls back to
    // Y instead of reading past the letters.
    rotaryLetter = IsS1Model() ? 'U' : (axis >= 0 && axis < 5 ? axisLetters[axis] : 'Y');
    circumference = options.rotaryDiameter * 3.1415927f;
    // Converts surface distance into axis units: a diameter of 50 gives a circumference of about
    // 157.08, and 360 units per rotation then give about 2.29 units per millimetre.
    if (circumference > 0.0f && options.rotaryUnitsPerRotation > 0.0f)
        rotaryScale = options.rotaryUnitsPerRotation / circumference;
    else
        qWarning("xTool job: the rotary axis has no diameter; it moves unscaled");
}

void Protocol_XTool::ResetRotary()
{
    rotaryOn = false;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
}

// The frame's common start: motors on, units, distance mode, the emission
// state reset. Returns the offset subtracted from frame points.
static Point2 FrameOffset(Protocol_XTool& p, const JobOutputOptions& options, float headX, float headY)
{
    switch (options.originMode) {
    case 0:
        return Point2(options.originX, options.originY);
    case 1:
        // Makes points relative to the head although they are meant from the user origin. With the
        // head at 50, the user origin at 20 and a job origin of 0 the offset is 30; a point at 10
        // becomes -20 and lands at 30, which is 10 from the user origin.
        return Point2(headX + options.originX - p.UserOriginX, headY + options.originY - p.UserOriginY);
    default:
        return Point2(0.0f, 0.0f);
    }
}

// The frame's opening lines and the writer state both frame kinds start
// from; answers where the frame's corners are measured from.
Point2 Protocol_XTool::BeginFrame(const JobOutputOptions& options, float speed, float power, QByteArray& text)
{
    text = "M17 S1\nM106 S1\n";
    float hx = 0.0f;
    float hy = 0.0f;
    // Only the user origin mode needs the head's place for its offset, so the other modes skip
    // this query.
    if (options.originMode == 1) {
        float z = 0.0f;
        float a = 0.0f;
        if (!QueryPosition(hx, hy, z, a)) {
            hx = 0.0f;
            hy = 0.0f;
        }
    }
    SetUpRotary(options);
    text += "G0\n";
    AppendUnitLine(text);
    text += "G54\n";
    // Modes other than 2 are framed in relative moves, from wherever the head stands; mode 2 uses
    // absolute coordinates and a zero offset.
    relativeCoordinates = options.originMode != 2;
    text += relativeCoordinates ? "G91\n" : "G90\n";

    // The writer counts from zero because a relative frame begins at the head's place. EndFrame
    // relies on this when it returns to (0, 0).
    currentX = 0;
    currentY = 0;
    // No real feed or power is negative, so -1 marks both as not yet written.
    lastFeed = -1.0f;
    lastPower = -1.0f;
    currentPower = power;
    currentSpeed = speed;
    outputOriginX = 0;
    outputOriginY = 0;

    return FrameOffset(*this, options, hx, hy);
}

bool Protocol_XTool::ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power,
                               bool keepLaserOn, bool wait)
{
    if (!CanTakeMachineCommand())
        return false;
    QByteArray text;
    const Point2 offset = BeginFrame(options, speed, power, text);
    const Point2 start(bounds.x - offset.x, bounds.y - offset.y);
    float px = 0.0f;
    float py = 0.0f;
    float pz = 0.0f;
    float pa = 0.0f;
    bool rapid = false;
    // A failed query counts as not near, so the rapid to the start is written whenever the
    // position is unknown.
    if (!QueryPosition(px, py, pz, pa) || std::fabs(px - start.x) > kFrameNear || std::fabs(py - start.y) > kFrameNear) {
        EmitMove(0, start, text, true);
        rapid = true;
    }
    if (power != 0.0f)
        text += GetLaserCommand(true, false);
    // The four sides go round from the start corner. For a start at (10, 10), width 30 and height
    // 20 the points are (40, 10), (40, 30), (10, 30) and (10, 10). The first side is forced only
    // when no rapid came before it.
    EmitMove(1, Point2(start.x + bounds.w, start.y), text, !rapid);
    EmitMove(1, Point2(start.x + bounds.w, start.y + bounds.h), text, false);
    EmitMove(1, Point2(start.x, start.y + bounds.h), text, false);
    EmitMove(1, start, text, false);
    return EndFrame(text, power, keepLaserOn, wait, options.originMode);
}

bool Protocol_XTool::ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed,
                                    float power, bool keepLaserOn, bool wait)
{
    // A single point has no outline to trace, so at least two are required.
    if (polygon.size() < 2 || !CanTakeMachineCommand())
        return false;
    QByteArray text;
    const Point2 offset = BeginFrame(options, speed, power, text);
    const Point2 first(polygon[0].x - offset.x, polygon[0].y - offset.y);
    float px = 0.0f;
    float py = 0.0f;
    float pz = 0.0f;
    float pa = 0.0f;
    bool force = false;
    if (!QueryPosition(px, py, pz, pa) || std::fabs(px - first.x) > kFrameNear || std::fabs(py - first.y) > kFrameNear)
        EmitMove(0, first, text, true);
    else
        force = true;
    if (power != 0.0f)
        text += GetLaserCommand(true, true);
    for (int i = 1; i < polygon.size(); ++i) {
        // Only the first traced point can be forced, and only when no rapid was written.
        EmitMove(1, Point2(polygon[i].x - offset.x, polygon[i].y - offset.y), text, force);
        force = false;
    }
    // The polygon is closed here, so callers need not repeat its first point at the end.
    EmitMove(1, first, text, false);
    return EndFrame(text, power, keepLaserOn, wait, options.originMode);
}

bool Protocol_XTool::EndFrame(QByteArray& text, float power, bool keepLaserOn, bool wait, int originMode)
{
    // A frame without power never switched the laser on, so there is nothing to switch off either.
    const bool laserOff = power != 0.0f && !keepLaserOn;
    if (laserOff)
        text += GetLaserCommand(false, false);
    // In a frame of relative moves (0, 0) is the place where the head stood at the beginning, so
    // this brings it back. It comes after the laser is off, unless the caller keeps it on.
    if (originMode != 2)
        EmitMove(0, Point2(0.0f, 0.0f), text, false);
    if (laserOff)
        text += "G0";
    text += "\nG90\nM18\n";
    // The text is complete by now, so the rotary letter and scale are no longer needed and must
    // not affect later output.
    ResetRotary();
    qDebug().noquote() << "xTool frame:" << text;
    const bool accepted = StartJob(text, false, true) == TransferDone;
    if (accepted && wait) {
        // Gives the job half a second to show up as running before the polling starts; a check
        // made too early could take it for finished. The wait blocks the calling thread and also
        // ends when the link is lost.
        QThread::msleep(kFrameSettleMs);
        while (IsJobRunning() && IsConnected())
            QThread::msleep(kFramePollMs);
    }
    return accepted;
}
