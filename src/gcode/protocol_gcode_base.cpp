/*
 * Holds the defaults and shared state that G-code flavours build on: settings copied from the
 * device profile, the output axis letters and sign, and the lifetime of the streaming thread.
 * Settings land in plain fields that the job writer reads later, so they have to be loaded before
 * a job is written. Capability answers and command texts are fallbacks for flavours to override.
 * Connection state and planner depth come from atomics shared with the streaming thread.
 * Installing a thread first stops the old one.
 */
#include "gcode/protocol_gcode_base.h"

#include "devicecore/deviceprofile.h"
#include "gcode/protocol_gcode_thread.h"

#include <QJsonValue>
#include <QtGlobal>

#include <limits>

Protocol_GCode_Base::Protocol_GCode_Base() = default;

Protocol_GCode_Base::~Protocol_GCode_Base()
{
    // Does nothing when a derived destructor has already stopped the thread, because the pointer
    // is null by then.
    StopStreamThread();
}

// Telnet's port unless the device names another; a number that is no TCP
// port (negative, fractional beyond 65535) would silently wrap, so it keeps
// the default.
bool Protocol_GCode_Base::GetTCPPort(quint16& port)
{
    port = 23;
    if (!deviceProfile)
        return true;
    int configured = 0;
    // For example, 8080 is taken, while 70000 fails the upper bound and leaves 23 instead of
    // becoming 4464.
    if (deviceProfile->GetInt(QStringLiteral("NetworkPort"), configured) && configured >= 0
        && configured <= std::numeric_limits<quint16>::max())
        port = quint16(configured);
    return true;
}

void Protocol_GCode_Base::ConfigureConnection(Connection* newConnection)
{
    // Only the pointer is kept; nothing is opened here, and null is accepted:
    // Protocol_GCode::Start then returns false.
    connection = newConnection;
}

bool Protocol_GCode_Base::IsGCode() { return true; }

void Protocol_GCode_Base::ReadJobProfileSettings(DeviceProfile& profile, bool readPowerScale)
{
    profile.GetFloat(QStringLiteral("UserOriginX"), UserOriginX);
    profile.GetFloat(QStringLiteral("UserOriginY"), UserOriginY);
    profile.GetBool(QStringLiteral("EnableUserFinish"), EnableUserFinish);
    profile.GetFloat(QStringLiteral("UserFinishX"), UserFinishX);
    profile.GetFloat(QStringLiteral("UserFinishY"), UserFinishY);
    // Without the power scale, S_Scale keeps the value the flavour gave it.
    if (readPowerScale)
        profile.GetFloat(QStringLiteral("S_Scale"), S_Scale);

    // Cleared before reading, so that a setting from an earlier load cannot carry over.
    SkipWhiteFlag = false;
    profile.GetBool(QStringLiteral("SkipWhiteFlag"), SkipWhiteFlag);
    SkipWhiteSpeed = 0;
    profile.GetFloat(QStringLiteral("SkipWhiteSpeed"), SkipWhiteSpeed);
    // Derived after both reads: flag on with speed 0 gives true, flag on with speed 200 gives
    // false.
    skipWhiteAtZeroSpeed = SkipWhiteFlag && SkipWhiteSpeed == 0;
    UseG0ForOverscan = false;
    profile.GetBool(QStringLiteral("UseG0ForOverscan"), UseG0ForOverscan);

    profile.GetBool(QStringLiteral("EnableGrblJCommand"), EnableGrblJCommand);
    // Older profiles name the option after Smoothieware; the newer key wins.
    profile.GetBool(QStringLiteral("SmoothieClustering"), clustering);
    profile.GetBool(QStringLiteral("GCodeClustering"), clustering);
    profile.GetBool(QStringLiteral("ForceSValueOutput"), ForceSValueOutput);

    OptimizeZ = false;
    profile.GetBool(QStringLiteral("OptimizeZ"), OptimizeZ);
    homeOnStartup = profile.HomeOnStartup;

    int transferMode = 0;
    profile.GetInt(QStringLiteral("TransferMode"), transferMode);
    // Any non-zero mode counts as synchronous.
    synchronousTransfer = transferMode != 0;
}

void Protocol_GCode_Base::SetOutputAxes(bool swap, bool negative)
{
    swapXY = swap;
    negativeWorkspace = negative;
    // With swap on, the first axis is written as Y and the second as X; the sign is separate from
    // the letters.
    firstAxisLetter = swap ? 'Y' : 'X';
    secondAxisLetter = swap ? 'X' : 'Y';
    axisSign = negative ? -1.0f : 1.0f;
}

bool Protocol_GCode_Base::FindsPortAutomatically() { return false; }
bool Protocol_GCode_Base::SupportsUserOrigin() { return true; }
bool Protocol_GCode_Base::SupportsGotoOrigin() { return true; }
bool Protocol_GCode_Base::SupportsFinishPosition() { return true; }
bool Protocol_GCode_Base::SupportsZAxis() { return true; }
bool Protocol_GCode_Base::SupportsAJog() { return true; }
bool Protocol_GCode_Base::SupportsMaterialHeight() { return true; }
bool Protocol_GCode_Base::SupportsConsole() { return true; }
bool Protocol_GCode_Base::SupportsStartEndPause() { return true; }
bool Protocol_GCode_Base::SupportsOverscan() { return true; }
bool Protocol_GCode_Base::SupportsJogCommand() { return false; }
bool Protocol_GCode_Base::SupportsGrblJogCommand() { return true; }

bool Protocol_GCode_Base::IsConnected()
{
    return streamThread && streamThread->connected.load();
}

int Protocol_GCode_Base::GetPlannerBlocks()
{
    // Loaded once, so the value tested is the value returned even if the streaming thread stores a
    // new one in between.
    const int reported = reportedPlannerBlocks.load();
    if (reported > 0)
        return reported;
    return IsGrbl() ? kGrblPlannerBlocks : 0;
}

QByteArray Protocol_GCode_Base::GetHomeCommand() { return QByteArray(); }
QByteArray Protocol_GCode_Base::GetAbortCommand() { return QByteArray(); }
QByteArray Protocol_GCode_Base::GetLaserCommand(bool, bool) { return QByteArray(); }
QByteArray Protocol_GCode_Base::GetPauseCommand() { return QByteArray(); }
QByteArray Protocol_GCode_Base::GetResumeCommand() { return QByteArray(); }
QByteArray Protocol_GCode_Base::PowerRestoreText(const QByteArray&) { return QByteArray(); }
void Protocol_GCode_Base::OnConnected() {}

void Protocol_GCode_Base::SetStreamThread(std::unique_ptr<Protocol_GCode_Thread> thread)
{
    // Must come before the assignment: replacing the pointer deletes the old QThread, and Qt
    // aborts the program when a running one is destroyed.
    StopStreamThread();
    streamThread = std::move(thread);
}

void Protocol_GCode_Base::StopStreamThread()
{
    if (!streamThread)
        return;
    streamThread->stop.store(true);
    if (!streamThread->wait(kThreadStopWaitMs)) {
        // Every wait in the thread polls the stop flag, so this means a
        // thread is stuck; it is killed rather than left running against a
        // protocol that is going away.
        qWarning("G-code streaming thread did not stop within %d ms; terminating it", kThreadStopWaitMs);
        streamThread->terminate();
        // terminate() only requests the end, so this unbounded wait makes sure the thread has
        // finished before it is deleted.
        streamThread->wait();
    }
    // The null pointer makes a repeated call return at once and IsConnected answer false.
    streamThread.reset();
}
