/*
 * Keeps the device's galvo settings on the UI side and passes what follows from them to the worker
 * thread that talks to the board. A connection has to be configured before Start, because the
 * worker is built around it. Settings flow one way: they are read from the profile, the correction
 * tables and field transform are rebuilt from them, the results are copied into the worker's
 * atomics, and a parameter command is posted last. Pause, resume and stop are posted as commands
 * too, and none of them waits for the outcome. Status questions are answered from the worker's
 * atomics, so they do not block.
 */
#include "galvo/protocol_jczfiber.h"

#include "connections/connection.h"
#include "connections/connection_libusb.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "foundation/clock.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "platform/timerresolution.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// How long the destructor waits for the worker before it says so; the
// worker looks at its stop flag at least this often, and a USB transfer in
// flight ends by its own time-out.
constexpr unsigned long kWorkerStopWaitMs = 1000;

// A board offset from the centre, rounded and kept on the board.
int BoardOffset(float value)
{
    // A NaN would pass through clamp, and lround of it has no defined result. Infinities also end
    // here as 0, not at the limit.
    if (!std::isfinite(value))
        return 0;
    // Clamped before rounding so the result always fits: 40000 gives 32767, and -2.5 gives -3
    // because lround rounds halves away from zero.
    return int(std::lround(std::clamp(double(value), -32767.0, 32767.0)));
}

// A setting the board takes as a whole number, truncated; values beyond the
// 16-bit words it ends in are kept to them.
int WholeSetting(float value)
{
    if (!std::isfinite(value))
        return 0;
    // Converting a double outside the int range is undefined, so the clamp comes first. The cast
    // drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12.
    return int(std::clamp(double(value), -65535.0, 65535.0));
}

} // namespace

Protocol_JCZFiber::Protocol_JCZFiber()
{
    // Gives the transform a value from the default settings, so it is usable before the first
    // LoadSettings.
    RebuildFieldTransform();
    SetHighTimerResolution(true);
}

Protocol_JCZFiber::~Protocol_JCZFiber()
{
    // The worker's hooks capture this object, so its thread must have ended before any member is
    // destroyed.
    if (worker) {
        worker->RequestStop();
        if (!worker->wait(kWorkerStopWaitMs)) {
            // Killing the thread could leave the USB library or the block
            // mutex in the middle of a call; its own time-outs end it.
            qWarning("The LMC board worker is still in a transfer after %lu ms; waiting for it to end",
                     kWorkerStopWaitMs);
            // Without a time limit on purpose: a QThread object must not be destroyed while its
            // thread still runs.
            worker->wait();
        }
        worker.reset();
    }
    SetHighTimerResolution(false);
}

bool Protocol_JCZFiber::GetUsbIds(QVector<quint32>& vidPidList)
{
    // Vendor in the high half, product in the low half: 0x95889899 for the ready board. The cast
    // comes before the shift because the 16-bit value would otherwise be shifted as a signed int
    // and overflow.
    vidPidList.append((quint32(kVendorId) << 16) | kProductReady);
    vidPidList.append((quint32(kVendorId) << 16) | kProductNeedsDriver);
    return true;
}

void Protocol_JCZFiber::ConfigureConnection(Connection* link)
{
    connection = link;
    if (!link || link->GetTypeKey() != kConnLibUSB)
        return;
    // The filter set below reads "39065:38280,39296:38280": both products share the one vendor
    // argument.
    if (auto* usb = qobject_cast<Connection_LibUSB*>(link)) {
        usb->outEndpoint = kOutEndpoint;
        usb->inEndpoint = kInEndpoint;
        // "productId:vendorId" pairs, decimal.
        usb->SetDeviceFilter(QStringLiteral("%1:%3,%2:%3").arg(kProductReady).arg(kProductNeedsDriver).arg(kVendorId));
    }
}

bool Protocol_JCZFiber::Start()
{
    if (!connection)
        return false;
    // Built once and kept: a second Start reuses the worker, reloads the settings and starts the
    // thread only if it is not running. The hooks are set before the thread first runs.
    if (!worker) {
        worker = std::make_unique<Protocol_JCZFiber_Thread>(connection);
        // Nothing is said while the protocol has no message callback.
        worker->messageHook = [this](const QString& text) { ReportMessage(text, 0); };
        worker->tablesSentHook = [this] { ClearTableChanged(); };
    }
    // Comes after the worker exists, since handing over settings does nothing without one, and
    // before the thread starts, so its first pass already finds them.
    LoadSettings();
    if (!worker->isRunning())
        worker->start(QThread::HighPriority);
    return true;
}

QString Protocol_JCZFiber::GetName()
{
    return QStringLiteral("JCZFiber");
}

bool Protocol_JCZFiber::IsBusy()
{
    // Busy here means that the connection is open, whether or not a job runs; IsJobRunning answers
    // the other question.
    return connection && connection->IsOpen();
}

bool Protocol_JCZFiber::IsConnected()
{
    // Open is not enough: a board being told apart and started takes no
    // list, and one that went away takes nothing until it is started anew.
    if (!worker || !connection || !connection->IsOpen())
        return false;
    // Loaded once, so both comparisons look at the same state even if the worker changes it in
    // between.
    const int state = worker->linkState.load();
    return state == Protocol_JCZFiber_Thread::kReady || state == Protocol_JCZFiber_Thread::kJobRunning;
}

bool Protocol_JCZFiber::RefuseWithoutBoard(const QString& why)
{
    // The result is inverted against IsConnected: true means the request was refused and the
    // caller has to return.
    if (IsConnected())
        return false;
    Refuse(why);
    return true;
}

bool Protocol_JCZFiber::IsJobRunning()
{
    if (!worker)
        return false;
    // A pending command, a pause or a link that is not ready counts as running too. This stays
    // true while the board is away, so a loop waiting on it needs its own time limit, as FinishRun
    // has.
    return worker->busy.load() || worker->paused.load() ||
           worker->PendingCommand() != Protocol_JCZFiber_Thread::kNoCommand ||
           worker->linkState.load() != Protocol_JCZFiber_Thread::kReady || !worker->done.load();
}

float Protocol_JCZFiber::GetJobProgress()
{
    if (!worker || !worker->busy.load())
        return -1.0f;
    const int queued = worker->blocksQueued.load();
    // Guards the division before anything is queued. With 3 blocks written of 12 queued the result
    // is 0.25; the cap at 1 covers the two counters being read at different moments.
    if (queued <= 0)
        return -1.0f;
    return std::min(1.0f, float(worker->blocksWritten.load()) / float(queued));
}

float Protocol_JCZFiber::GetElapsedSeconds()
{
    // A frame also keeps the worker busy, but only marking has an elapsed time; everything else
    // answers -1.
    if (!worker || !worker->busy.load() || !worker->started.load() || !worker->markingMode.load())
        return -1.0f;
    const long long since = worker->jobStartMs.load();
    if (since < 0)
        return -1.0f;
    return float(Clock::SteadyMs() - since) / 1000.0f;
}

bool Protocol_JCZFiber::IsPaused()
{
    return worker && worker->paused.load();
}

bool Protocol_JCZFiber::Pause()
{
    if (!worker || worker->paused.load())
        return false;
    // With no job busy nothing is posted, yet the result is true; false means no worker or already
    // paused.
    if (worker->busy.load())
        worker->PostCommand(Protocol_JCZFiber_Thread::kPause);
    return true;
}

bool Protocol_JCZFiber::Resume()
{
    if (!worker || !worker->paused.load())
        return false;
    worker->PostCommand(Protocol_JCZFiber_Thread::kResume);
    return true;
}

bool Protocol_JCZFiber::Stop()
{
    if (!worker || !(worker->busy.load() || worker->paused.load()))
        return false;
    worker->PostCommand(Protocol_JCZFiber_Thread::kStopJob);
    return true;
}

bool Protocol_JCZFiber::SupportsQPulseWidth()
{
    if (settings.laserType == kLaserUV)
        return true;
    const bool mopa = settings.fiberType == 1 || settings.fiberType == 3;
    return settings.laserType == kLaserFiber && mopa && settings.qPulseWidthEnabled;
}

QString Protocol_JCZFiber::GetFileTypeName()
{
    return QString();
}

QStringList Protocol_JCZFiber::GetFileExtension()
{
    // The board keeps no job files.
    return QStringList{QString()};
}

void Protocol_JCZFiber::SetRedLightAlways(bool on)
{
    // The flag lives in three places, the profile, the settings here and the worker's copy, and
    // all are set together so that a later LoadSettings does not bring back the old value.
    if (deviceProfile)
        deviceProfile->SetBool(QStringLiteral("RedLightAlways"), on);
    settings.redLightAlways = on;
    if (worker)
        worker->settings.redLightAlways.store(on);
}

bool Protocol_JCZFiber::IsExternalFrameTriggered()
{
    return worker && worker->frameTrigger.Take();
}

bool Protocol_JCZFiber::IsExternalStartTriggered()
{
    return worker && worker->markTrigger.Take();
}

bool Protocol_JCZFiber::IsExternalStopTriggered()
{
    return worker && worker->stopTrigger.Take();
}

bool Protocol_JCZFiber::IsDoorOpen()
{
    // A negative port bit means no door input is wired; it is tested first, so the trigger is then
    // left untouched.
    return worker && worker->settings.doorProtectPortBit.load() >= 0 && worker->doorTrigger.Take();
}

quint16 Protocol_JCZFiber::GetInputPortBits()
{
    return worker ? worker->inputWord.load() : 0;
}

int Protocol_JCZFiber::GetBoardKind() const
{
    return connection && worker ? worker->boardKind.load() : 0;
}

void Protocol_JCZFiber::SignalMarkDone()
{
    if (worker)
        worker->PostCommand(Protocol_JCZFiber_Thread::kSignalDone);
}

double Protocol_JCZFiber::SpeedFactor() const
{
    const double scale = settings.galvo1IsX ? settings.galvo1Scale : settings.galvo2Scale;
    // A 100 mm field at scale 1 gives about 0.8375, so 1000 mm/s becomes 838 board units. The
    // division relies on LoadSettings keeping the field at 1 mm or more.
    return 65535.0 / double(settings.fieldSize) * 1.278 * scale / 1000.0;
}

void Protocol_JCZFiber::LoadSettings()
{
    if (deviceProfile) {
        settings.Read(*deviceProfile);
        // The longer side sets the field: a 110 x 70 mm work area gives 110.
        const float size = std::max(deviceProfile->Width, deviceProfile->Height);
        if (size >= kMinFieldSize) {
            settings.fieldSize = size;
        } else {
            // 65535 / size would have no meaning: keep a usable field.
            qWarning("A galvo work area of %g x %g mm gives no field; the field stays 100 mm",
                     double(deviceProfile->Width), double(deviceProfile->Height));
            settings.fieldSize = 100.0f;
        }
    }
    // A fiber source always takes its power as a varying pulse width.
    if (settings.laserType == kLaserFiber)
        settings.pwmEnabled = true;

    // Tables and transform come first because the hand-over copies the tables and maps the rest
    // position through the transform. The command is posted last, after the worker's copies are
    // filled.
    RebuildCorrectionTables();
    RebuildFieldTransform();
    HandSettingsToWorker();
    if (worker)
        worker->PostCommand(Protocol_JCZFiber_Thread::kSendParameters);
}

void Protocol_JCZFiber::ResetFieldCalibration()
{
    // Only the settings held here are reset. The profile is not written, so the next LoadSettings
    // with a profile reads its values again.
    settings.correctionFile.clear();
    settings.fieldSize = 100.0f;
    settings.fieldOffsetX = settings.fieldOffsetY = 0.0f;
    settings.fieldAngle = 0.0f;
    settings.galvo1IsX = true;
    settings.galvo1Sign = settings.galvo2Sign = 1.0f;
    settings.galvo1Scale = settings.galvo2Scale = 1.0f;
    settings.galvo1Bulge = settings.galvo2Bulge = 1.0f;
    settings.galvo1Skew = settings.galvo2Skew = 1.0f;
    settings.galvo1Trapezoid = settings.galvo2Trapezoid = 1.0f;
    RebuildCorrectionTables();
    RebuildFieldTransform();
    HandSettingsToWorker();
    if (worker)
        worker->PostCommand(Protocol_JCZFiber_Thread::kSendParameters);
}

void Protocol_JCZFiber::HandSettingsToWorker()
{
    if (!worker)
        return;
    // Each field is its own atomic, so the set is consistent only after the last store; both
    // callers post the parameter command after this returns.
    JczWorkerSettings& w = worker->settings;
    const JczSettings& s = settings;
    w.readyPortBit.store(s.readyPortBit);
    w.busyPortBit.store(s.busyPortBit);
    w.redLightPortBit.store(s.redLightPortBit);
    w.doneMarkPortBit.store(s.doneMarkPortBit);
    w.readyBitHigh.store(s.readyBitHigh);
    w.busyBitHigh.store(s.busyBitHigh);
    w.redLightBitHigh.store(s.redLightBitHigh);
    w.doneMarkBitHigh.store(s.doneMarkBitHigh);
    w.doneMarkDuration.store(s.doneMarkDuration);
    w.startFramePortBit.store(s.startFramePortBit);
    w.startMarkPortBit.store(s.startMarkPortBit);
    w.stopMarkPortBit.store(s.stopMarkPortBit);
    w.doorProtectPortBit.store(s.doorProtectPortBit);
    w.startFrameBitHigh.store(s.startFrameBitHigh);
    w.startMarkBitHigh.store(s.startMarkBitHigh);
    w.stopMarkBitHigh.store(s.stopMarkBitHigh);
    w.doorProtectBitHigh.store(s.doorProtectBitHigh);
    w.startMarkPulseMode.store(s.startMarkPulseMode);
    w.redLightAlways.store(s.redLightAlways);
    w.galvo1IsX.store(s.galvo1IsX);
    w.galvo1Scale.store(s.galvo1Scale);
    w.galvo2Scale.store(s.galvo2Scale);
    w.fieldSize.store(s.fieldSize);
    w.speedFactor.store(SpeedFactor());
    w.laserType.store(s.laserType);
    w.pwmEnabled.store(s.pwmEnabled);
    w.fiberType.store(s.fiberType);
    w.qPulseWidthEnabled.store(s.qPulseWidthEnabled);
    w.oscillatorOnDemand.store(s.oscillatorOnDemand);
    w.maxFrequency.store(s.maxFreq);
    w.ticklePulse.store(s.ticklePulse);
    w.tickleFrequency.store(s.tickleFreq);
    w.tickleEnable.store(s.tickleEnable);
    w.uvMinPulse.store(WholeSetting(s.uvMinPulse));
    w.uvMaxPulse.store(WholeSetting(s.uvMaxPulse));
    w.simmer.store(s.spiSimmer);
    // Derived rather than read: a simmer value of exactly 0 means off.
    w.simmerOn.store(s.spiSimmer != 0.0f);

    worker->SetCorrectionTables(xTable, yTable);
    worker->SetCardDriverFile(s.cardDriverFile);

    // The rest position through the transform of the settings just read.
    const Point2 rest = fieldTransform.Map(Point2(s.redDotRestX, s.redDotRestY));
    // Stored as signed offsets from the centre, not as 0 to 65535 board coordinates.
    w.restX.store(BoardOffset(rest.x));
    w.restY.store(BoardOffset(rest.y));
}
