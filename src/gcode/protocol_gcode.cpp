#include "gcode/protocol_gcode.h"

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "gcode/protocol_gcode_thread.h"

#include <QtGlobal>

Protocol_GCode::Protocol_GCode() = default;

Protocol_GCode::~Protocol_GCode()
{
    StopStreamThread();
}

void Protocol_GCode::LoadSettings()
{
    if (deviceProfile)
        ReadJobProfileSettings(*deviceProfile, UsesPowerScale());

    // The axis options belong to the device in use, and only a text protocol
    // writes axis letters at all.
    bool negative = false;
    bool swap = false;
    AppState* app = AppState::Current();
    if (app && app->deviceProfile && app->deviceProfile->ConsoleDevice) {
        app->deviceProfile->GetBool(QStringLiteral("NegativeWorkspace"), negative);
        app->deviceProfile->GetBool(QStringLiteral("SwapXYOutput"), swap);
    }
    SetOutputAxes(swap, negative);
}

bool Protocol_GCode::Start()
{
    LoadSettings();
    if (!connection)
        return false;
    std::unique_ptr<Protocol_GCode_Thread> thread = CreateStreamThread();
    if (!thread) {
        qWarning("%s: no streaming thread is available for this controller", qUtf8Printable(GetName()));
        return false;
    }
    Protocol_GCode_Thread* started = thread.get();
    // The name shows in debuggers and in the system's thread list.
    started->setObjectName(QStringLiteral("gcode stream"));
    SetStreamThread(std::move(thread));
    started->start(QThread::HighPriority);
    return true;
}

std::unique_ptr<Protocol_GCode_Thread> Protocol_GCode::CreateStreamThread()
{
    return nullptr;
}

QString Protocol_GCode::GetFileTypeName() { return QStringLiteral("GCode"); }

QStringList Protocol_GCode::GetFileExtension()
{
    return {QStringLiteral("gc"), QStringLiteral("g"), QStringLiteral("gcode"),
            QStringLiteral("txt"), QStringLiteral("nc"), QStringLiteral("ngc")};
}

bool Protocol_GCode::SupportsContinuousFrame() { return true; }


// The GRBL family answers the real-time "?" with its status report at once,
// whatever its line buffer holds; that report is the whole answer, so the
// query needs no line that some of these controllers leave unanswered.
QByteArray Protocol_GCode::GetPositionQueryCommand()
{
    return IsGrbl() ? QByteArrayLiteral("?") : QByteArrayLiteral("?\n");
}
bool Protocol_GCode::EndsWithProgramEnd() { return true; }
bool Protocol_GCode::DwellIsMilliseconds() { return true; }
QByteArray Protocol_GCode::GetHomeCommand() { return QByteArrayLiteral("G28.2\n"); }
