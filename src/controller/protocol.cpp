/*
 * Gives the machine interface its default behaviour, largely fixed answers for a machine without
 * special abilities, which subclasses override where theirs differ. Some defaults ask another
 * virtual method instead, so a single override can change several answers. Moves to a point are
 * put together from the single-axis jogs. Cylinder correction is split between the device profile,
 * which keeps the geometry, and a member, which keeps the switch. Messages and refusals leave
 * through the callback when one is set.
 */
#include "controller/protocol.h"

#include "connections/connection.h"
#include "devicecore/deviceprofile.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocolmsgcallback.h"

Protocol::Protocol() = default;
Protocol::~Protocol() = default;

// A getter that only answers false leaves its outputs as the caller had them, so they must not be
// read after a false answer unless the caller filled them first.
bool Protocol::GetUdpPorts(quint16&, quint16&) { return false; }
bool Protocol::GetTCPPort(quint16&) { return false; }
bool Protocol::GetUsbIds(QVector<quint32>&) { return false; }
void Protocol::LoadSettings() {}
// Only the pointer is stored, and the cylinder-correction methods use it later. The profile
// therefore has to outlive those calls, or be replaced here first; after a null they answer false.
void Protocol::SetDeviceProfile(DeviceProfile* profile) { deviceProfile = profile; }
bool Protocol::IsGCode() { return false; }
void Protocol::SetOutputAxes(bool, bool) {}
bool Protocol::AllowComms() { return true; }
bool Protocol::IsGrbl() { return false; }
bool Protocol::IsCustomGCode() { return false; }
bool Protocol::IsXTool() { return false; }
// Asks the virtual IsXTool, so a subclass that answers true there gets squared line changes
// without a second override.
bool Protocol::SquareLineChanges() { return IsXTool(); }
int Protocol::GetLaserCount() { return 1; }
int Protocol::GetLaserMask() { return 1; }

bool Protocol::HasMachineSettings() { return false; }
// The table is neither filled nor cleared, so entries the caller already had in it stay.
void Protocol::GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>&) {}
bool Protocol::ReadFirmwareSettings(QMap<int, QVariant>&) { return false; }
bool Protocol::WriteFirmwareSettings(const QMap<int, QVariant>&) { return false; }
bool Protocol::CanFillSimulatorSettings() { return false; }
bool Protocol::FillSimulatorSettings(SimulatorSettings&) { return false; }
int Protocol::GetPlannerBlocks() { return 0; }
bool Protocol::HasControllerInfo() { return false; }
bool Protocol::GetControllerInfo(QString&) { return false; }
bool Protocol::SupportsBaudRate() { return false; }
int Protocol::GetBaudRate() { return 0; }
void Protocol::SetBaudRate(int) {}
bool Protocol::FindsPortAutomatically() { return true; }

bool Protocol::SupportsDTR() { return false; }
bool Protocol::SupportsFastWhitespaceScan() { return false; }
bool Protocol::SupportsG0Overscan() { return false; }
bool Protocol::SupportsToolIndex() { return false; }
bool Protocol::SupportsLaserCommandChoice() { return false; }
bool Protocol::SupportsInlinePower() { return false; }
bool Protocol::SupportsAirAssistChoice() { return false; }
bool Protocol::SupportsClustering() { return false; }
bool Protocol::SupportsStartFrom() { return true; }
bool Protocol::SupportsControllerOrigin() { return false; }
bool Protocol::SupportsUserOrigin() { return false; }
bool Protocol::SetUserOriginHere() { return false; }
bool Protocol::ClearUserOrigin() { return false; }
bool Protocol::SupportsGotoOrigin() { return false; }
bool Protocol::GetUserOrigin(float&, float&) { return false; }
bool Protocol::SupportsFinishPosition() { return false; }
bool Protocol::SetFinishPositionHere() { return false; }
bool Protocol::SkipsBoundsCheck() { return false; }
bool Protocol::SupportsZAxis() { return false; }
// This and the next two Z answers follow SupportsZAxis. A subclass that answers true there turns
// on Z jogging, relative-only Z and focus Z together, so one that can take absolute Z has to
// override UsesRelativeZOnly as well.
bool Protocol::SupportsZJog() { return SupportsZAxis(); }
bool Protocol::UsesRelativeZOnly() { return SupportsZAxis(); }
bool Protocol::SupportsFocusZ() { return SupportsZAxis(); }
bool Protocol::SupportsAJog() { return false; }
bool Protocol::SupportsUAxis() { return false; }
bool Protocol::SupportsMaterialHeight() { return false; }
bool Protocol::SupportsSupportHeight() { return false; }
bool Protocol::SupportsConsole() { return false; }
bool Protocol::SendRawCommand(const QByteArray&, bool) { return false; }
// Having a console implies a text protocol by default; a binary machine that offers a console has
// to override this too.
bool Protocol::IsTextProtocol() { return SupportsConsole(); }
bool Protocol::IsGalvo() { return false; }
bool Protocol::IsExternalFrameTriggered() { return false; }
bool Protocol::IsExternalStartTriggered() { return false; }

bool Protocol::SupportsConstantPowerOption() { return false; }
bool Protocol::SupportsCutThrough() { return false; }
bool Protocol::SupportsDotMode() { return false; }
bool Protocol::SupportsOverscan() { return false; }
bool Protocol::SupportsMinPower() { return false; }
bool Protocol::SupportsFrequency() { return false; }
bool Protocol::SupportsPPI() { return false; }
bool Protocol::SupportsBlowerSpeed() { return false; }
bool Protocol::SupportsAutoBlower() { return false; }
bool Protocol::HidesFastPausing() { return true; }
bool Protocol::SupportsDefaultSpeed() { return false; }
bool Protocol::SupportsDefaultPower() { return false; }
bool Protocol::SupportsFloodFill() { return true; }
int Protocol::GetControllerModel() const { return 0; }
bool Protocol::SupportsPowerSetting() { return true; }
bool Protocol::SupportsQPulseWidth() { return false; }
bool Protocol::UsesPowerScale() { return false; }
float Protocol::GetPowerScale() { return 1.0f; }
// The value is dropped, so GetPowerScale goes on answering 1.0 after any call. A subclass that
// uses a scale has to override the setter and the getter together.
void Protocol::SetPowerScale(float) {}
bool Protocol::SupportsTestFire() { return false; }
// The empty array goes with SupportsTestFire answering false. A subclass that answers true there
// has to supply both the on and the off command.
QByteArray Protocol::TestFireOn(float) { return QByteArray(); }
QByteArray Protocol::TestFireOff() { return QByteArray(); }

// Accepts Y, Z and A (1 to 3); 0, negative values and B (4) are refused unless a subclass widens
// the range.
bool Protocol::SupportsRotaryAxis(int axis) { return axis >= 1 && axis <= 3; }
bool Protocol::IsRotaryAxisInDegrees(int axis) { return axis == 3; }
bool Protocol::SupportsFeeder() { return false; }
bool Protocol::SupportsRotarySetup() { return true; }
bool Protocol::RotaryNeedsConnection() { return false; }
bool Protocol::GetRotarySettings(bool&, int&, float&, float&) { return false; }
bool Protocol::SetRotarySettings(bool, int, float, float) { return false; }
bool Protocol::IsRotaryEnabled(bool&) { return false; }
bool Protocol::GetGalvoRotarySettings(GalvoRotarySettings&) { return false; }
bool Protocol::SetRotaryEnabled(bool) { return false; }
bool Protocol::SupportsControllerScanOffsets() { return false; }
bool Protocol::ReadScanOffsets(QVector<ScanOffsetEntry>&) { return false; }
bool Protocol::WriteScanOffsets(const QVector<ScanOffsetEntry>&) { return false; }
bool Protocol::SetGalvoRotarySettings(const GalvoRotarySettings&) { return false; }
// Derived through the virtual IsRotaryAxisInDegrees, so an override there carries over. By default
// axis 3 gives 1, while axes 1 and 2 give 0.
int Protocol::GetRotaryAxisUnits(int axis) { return IsRotaryAxisInDegrees(axis) ? 1 : 0; }
bool Protocol::GetExternalAxisSettings(GalvoExternalAxisSettings&, int) { return false; }
bool Protocol::SetExternalAxisSettings(const GalvoExternalAxisSettings&, int) { return false; }
bool Protocol::MoveAxis(int, int, int, int, int, bool) { return false; }
bool Protocol::ReadAxisPosition(int, int, int&) { return false; }
bool Protocol::IsAxisMoving() { return false; }
bool Protocol::SupportsCylinderCorrection() { return false; }
bool Protocol::SetRedPointer(bool) { return false; }

bool Protocol::GetCylinderCorrection(bool& on, int& axis, float& diameter, float& focus, bool& convex)
{
    if (!deviceProfile)
        return false;
    // The switch comes from the member and not from the profile, so it starts off in each new
    // object, even when the profile holds geometry from earlier use.
    on = cylinderCorrectionOn;
    // Presets for keys the profile lacks: the lookups below ignore their results, so the outputs
    // must hold usable values beforehand. A profile with only "ccDiameter" set to 80 gives axis 0,
    // diameter 80, focus 100 and convex true.
    axis = 0;
    diameter = 50;
    focus = 100;
    convex = true;
    deviceProfile->GetInt(QStringLiteral("ccAxis"), axis);
    deviceProfile->GetFloat(QStringLiteral("ccDiameter"), diameter);
    deviceProfile->GetFloat(QStringLiteral("ccFocus"), focus);
    deviceProfile->GetBool(QStringLiteral("ccConvex"), convex);
    return true;
}

bool Protocol::SetCylinderCorrection(bool on, int axis, float diameter, float focus, bool convex)
{
    if (!deviceProfile)
        return false;
    // Set only after the profile check, so a call that answers false changes neither the switch
    // nor the geometry. The switch is not written to the profile.
    cylinderCorrectionOn = on;
    deviceProfile->SetInt(QStringLiteral("ccAxis"), axis);
    deviceProfile->SetFloat(QStringLiteral("ccDiameter"), diameter);
    deviceProfile->SetFloat(QStringLiteral("ccFocus"), focus);
    deviceProfile->SetBool(QStringLiteral("ccConvex"), convex);
    return true;
}

bool Protocol::IsCylinderCorrectionOn(bool& on)
{
    // The value itself does not come from the profile, but the check keeps this answer in line
    // with GetCylinderCorrection, which fails without one.
    if (!deviceProfile)
        return false;
    on = cylinderCorrectionOn;
    return true;
}

bool Protocol::SetCylinderCorrectionOn(bool on)
{
    if (!deviceProfile)
        return false;
    // Changes the switch alone; the geometry in the profile stays as it was last stored.
    cylinderCorrectionOn = on;
    return true;
}

// IsOnline, IsReady and CanSend all ask this virtual method, so a subclass that tracks a real link
// overrides it once and the three follow. A machine that is connected but not yet able to take
// commands needs its own IsReady or CanSend.
bool Protocol::IsConnected() { return true; }
bool Protocol::IsOnline() { return IsConnected(); }
bool Protocol::IsReady() { return IsConnected(); }
bool Protocol::IsJobRunning() { return false; }
bool Protocol::CanSend() { return IsConnected(); }
float Protocol::GetJobProgress() { return -1.0f; }
float Protocol::GetElapsedSeconds() { return -1.0f; }
float Protocol::GetRemainingSeconds() { return -1.0f; }
bool Protocol::IsPaused() { return false; }
bool Protocol::Pause() { return false; }
bool Protocol::Resume() { return false; }
bool Protocol::Stop() { return false; }
bool Protocol::ShowFrame(const Rect2&, const JobOutputOptions&, float, float, bool, bool) { return false; }
bool Protocol::ShowTightFrame(const QVector<Point2>&, const JobOutputOptions&, float, float, bool, bool)
{
    return false;
}
bool Protocol::SupportsContinuousFrame() { return false; }

bool Protocol::QueryPositionXY(float& x, float& y)
{
    // QueryPosition fills four values, so z and a only take up the two that are not wanted. On
    // failure x and y hold whatever the subclass left in them.
    float z = 0;
    float a = 0;
    return QueryPosition(x, y, z, a);
}

bool Protocol::JogA(float, float, float, bool) { return false; }
bool Protocol::SupportsStepJogXY() { return true; }
bool Protocol::SupportsStepJogZ() { return true; }
bool Protocol::SupportsStepJogA() { return true; }
// One supported group is enough for a true answer, so a caller that needs a certain axis has to
// ask that group's own query. All three are true by default, and a subclass has to turn off those
// it lacks.
bool Protocol::SupportsStepJog() { return SupportsStepJogXY() || SupportsStepJogZ() || SupportsStepJogA(); }
bool Protocol::SupportsContinuousJogXY() { return false; }
bool Protocol::SupportsContinuousJogZ() { return false; }
bool Protocol::SupportsContinuousJogA() { return false; }
bool Protocol::SupportsContinuousJog()
{
    return SupportsContinuousJogXY() || SupportsContinuousJogZ() || SupportsContinuousJogA();
}
// Passes through SupportsContinuousJog, so overriding a single group, such as XY, changes both
// combined answers.
bool Protocol::SupportsAnyContinuousJog() { return SupportsContinuousJog(); }
bool Protocol::SupportsGrblJogCommand() { return false; }
bool Protocol::IsZJogInverted() { return false; }
bool Protocol::UsesFinePulseWidth() { return false; }
bool Protocol::SupportsStartEndPause() { return SupportsCutThrough(); }
bool Protocol::SupportsAirAssistPower() { return false; }
bool Protocol::SupportsSecondSource() { return false; }
bool Protocol::HasSecondSource() { return false; }
bool Protocol::SupportsFeedFirst() { return false; }
bool Protocol::SupportsFeedPause() { return false; }
bool Protocol::SupportsFeedDelay() { return false; }
bool Protocol::IsExternalStopTriggered() { return false; }
bool Protocol::SupportsFileDownload() { return false; }
bool Protocol::SupportsFileTimeCalc() { return false; }
// Start and stop refuse here whatever the capability queries say. A subclass that offers a
// continuous group has to supply both, since a started jog needs its stop.
bool Protocol::StartContinuousJog(char, int, float) { return false; }
bool Protocol::StopContinuousJog(char, int) { return false; }
bool Protocol::HomeAtSpeed(float) { return Home(); }

bool Protocol::MoveTo(float x, float y, float speed, float power, bool absolute)
{
    // Sends two separate jogs, X first, and not one combined move. If JogX fails, Y is never sent;
    // if JogY fails, X has already been commanded, so a false answer does not mean that the head
    // stayed in place. With absolute false, x 10 and y 20 are passed on as distances from the
    // current position.
    return JogX(x, speed, power, absolute) && JogY(y, speed, power, absolute);
}

bool Protocol::MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute)
{
    return JogX(x, speedXY, power, absolute) && JogY(y, speedXY, power, absolute)
        && JogZ(z, speedZ, power, absolute);
}

bool Protocol::SetOriginHere(int) { return false; }
bool Protocol::SupportsLiveOverrides() { return false; }
bool Protocol::AdjustFeedOverride(int) { return false; }
bool Protocol::AdjustPowerOverride(int) { return false; }

bool Protocol::SupportsJobFile() { return true; }
bool Protocol::AutoFocus(float) { return false; }
void Protocol::SetJobTimeEstimate(float) {}

bool Protocol::BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra)
{
    // Falls back to the ordinary job path with the same arguments, so a subclass needs an override
    // only if its galvo job is built differently from GenerateCuts.
    return GenerateCuts(plan, options, out, extra);
}

// Answering true here is not enough: the listing, upload, run and delete operations below refuse
// by themselves and have to be overridden with it.
bool Protocol::SupportsControllerFiles() { return false; }
bool Protocol::ListFiles(QVector<StoredFileEntry>&, bool) { return false; }

// Callers treat every answer but done and cancelled as a failed transfer, so
// a protocol without controller files says so plainly.
int Protocol::UploadFile(const QByteArray&, bool, bool) { return TransferFailed; }

bool Protocol::DeletesFilesByIndex() { return false; }
bool Protocol::RunStoredFileAt(int) { return false; }
bool Protocol::RunStoredFile(const QString&) { return false; }
bool Protocol::DeleteFile(int) { return false; }
bool Protocol::DeleteFileNamed(const QString&) { return false; }
bool Protocol::DeleteAllFiles() { return false; }
bool Protocol::CalcStoredFileTime(int) { return false; }
bool Protocol::CalcStoredFileTimeByName(const QString&) { return false; }
bool Protocol::HandleControllerError(const QString&) { return false; }
// GetAxisMap forwards to this method, so one override serves both names; the empty map means that
// no axis has a known step setting.
QMap<QString, int> Protocol::GetAxisStepsMap(const QMap<int, QVariant>&) { return {}; }
bool Protocol::SupportsZFocusOffset() { return false; }
float Protocol::GetDefaultZFocusOffset() { return 0.0f; }
void Protocol::LoadZFocusOffset() {}
bool Protocol::ProbeZ() { return false; }
bool Protocol::IsDoorOpen() { return false; }
bool Protocol::HasWorkOffset() { return false; }

bool Protocol::ShowMessageBox(const QString& title, const QString& text, bool question, bool yesDefault)
{
    return MessageBoxPlain(title, text, question, yesDefault, nullptr);
}

bool Protocol::IsDevicePresent()
{
    // The null test has to come first: the member starts as null, and asking before a connection
    // is set must answer false instead of reaching through it.
    return connection && connection->IsDevicePresent();
}

void Protocol::ReportMessage(const QString& text, int code) const
{
    // The callback runs at once on the calling thread, with no queue or lock in between. A
    // receiver must therefore pass messages from worker threads on to the UI thread itself, and
    // the callback should be set or cleared only while no worker can report.
    if (msgCallback)
        msgCallback->OnProtocolMessage(text, code);
}

void Protocol::Refuse(const QString& why)
{
    // Stored before it is reported, so a receiver that calls GetRefusal from inside the callback
    // already finds the new reason. It is kept even without a callback, and stays until
    // ClearRefusal or the next refusal replaces it.
    refusal = why;
    ReportMessage(why, 0);
}

QStringList Protocol::GetControllerModels() { return {}; }
bool Protocol::SupportsNetworkTimeout() { return false; }
bool Protocol::SupportsJobStartDelay() { return false; }
bool Protocol::SupportsJobEndDelay() { return false; }
bool Protocol::SupportsFrameBoundsCheck() { return false; }
bool Protocol::AllowsJobOriginChoice() { return false; }
bool Protocol::SupportsNegativeZ() { return false; }
int Protocol::GetRotaryUnit(int) { return 0; }
bool Protocol::HasControllerRotarySettings() { return false; }
bool Protocol::IsBusy() { return false; }
bool Protocol::SupportsRubberBandFrame() { return false; }
// While this is false, the frame-path operations below do nothing. A subclass that answers true
// has to supply them, or framing would silently have no effect.
bool Protocol::UsesRedLightFrame() { return false; }
void Protocol::ResetFramePath() {}
void Protocol::SetFramePath(const QVector<Point2>&, float, float) {}
void Protocol::RunFrame() {}
void Protocol::StopFrame() {}
void Protocol::SetRedLightAlways(bool) {}
quint16 Protocol::GetInputPortBits() { return 0; }
bool Protocol::SupportsOverwriteFileOption() { return false; }
bool Protocol::SupportsAxisCalibration() { return false; }
// AxisValueIsStepLength returns this same answer, so an override here changes what both names
// report.
bool Protocol::CalibratesStepLength() { return false; }
