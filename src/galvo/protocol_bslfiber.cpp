// The marking-card protocol's link to its card: loading the library,
// acquiring and releasing card 0, the status words, the inputs and
// outputs, job control and the stepper axes.
#include "galvo/protocol_bslfiber.h"

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "galvo/bsllibrary.h"
#include "galvo/markingcardapi.h"
#include "galvo/protocol_bslfiber_thread.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// How long the destructor waits for the worker after its stop request;
// the worker looks at the request every loop turn.
constexpr unsigned long kWorkerStopWaitMs = 1000;

// More cards than any machine holds: a garbled count from the library is
// kept to this instead of making millions of calls.
constexpr int kMostCards = 64;

// A negative answer becomes 0, so loops over the cards do not run; an answer of 100 becomes 64
// with a warning.
int CardCount(int answer)
{
    if (answer > kMostCards)
        qWarning("The marking library counts %d cards; taking %d", answer, kMostCards);
    return std::clamp(answer, 0, kMostCards);
}

void CardDebug(const QString& text)
{
    if (AppState::DebugLogging.load())
        qDebug().noquote() << text;
}

} // namespace

Protocol_BSLFiber::Protocol_BSLFiber()
{
    // The marking card blanks the red pointer during frame jumps unless the
    // device says otherwise.
    settings.base.redLightBlanking = true;
}

// Undoes the set-up in reverse. The worker goes first because it holds this object and the card
// pointer; card 0, the library's state and the library itself follow, each only if its flag says
// it was taken.
Protocol_BSLFiber::~Protocol_BSLFiber()
{
    if (worker) {
        worker->RequestStop();
        if (!worker->wait(kWorkerStopWaitMs)) {
            // Ending the thread by force could leave the library inside a
            // call; the worker sleeps at most a few tens of milliseconds.
            qWarning("The marking card worker has not stopped after %lu ms; waiting for it to end", kWorkerStopWaitMs);
            worker->wait();
        }
        worker.reset();
    }
    if (card && cardAcquired.load())
        card->release_card(0);
    if (card && libraryInitialised.load())
        card->free_dll();
    if (libraryLoaded)
        BslLibrary::Unload();
    card = nullptr;
}

void Protocol_BSLFiber::ConfigureConnection(Connection* link)
{
    // The card is reached through the vendor's library, never through the
    // connection.
    connection = link;
}

void Protocol_BSLFiber::LoadSettings()
{
    if (deviceProfile) {
        settings.base.Read(*deviceProfile);
        deviceProfile->GetInt(QStringLiteral("ChooseLaser2PortBit"), settings.chooseLaser2PortBit);
        deviceProfile->GetBool(QStringLiteral("ChooseLaser2BitHigh"), settings.chooseLaser2BitHigh);
    }
    // The field size ends up finite and above zero whatever the profile holds: a width of 0, a
    // negative one, infinity or NaN gives 100, as does having no profile.
    const float width = deviceProfile ? deviceProfile->Width : 100.0f;
    settings.base.fieldSize = std::isfinite(width) && width > 0.0f ? width : 100.0f;
}

// May be called again after a failure: the library is loaded and the worker made once, and later
// calls go on to the link check. False can therefore mean just that the card does not answer, with
// the library and worker kept for the next try.
bool Protocol_BSLFiber::Start()
{
    CardDebug(QStringLiteral("BSL Fiber Init"));
    if (!libraryLoaded) {
        const int loaded = BslLibrary::Load();
        if (loaded == -2) {
            qWarning("The marking library is already held by another marking-card device of this program");
            return false;
        }
        if (loaded != 0) {
            // The refusal is given once per object, while the log line below is written at each
            // failed try.
            if (!unavailableSaid) {
                unavailableSaid = true;
                // Kept as the machine's reason, which the laser panel shows
                // for as long as the card is unusable: a status message
                // would be gone with the next one (a project opened).
                Refuse(BslLibrary::UnavailableReason());
            }
            qWarning().noquote() << BslLibrary::FileName() << "was not loaded:" << BslLibrary::UnavailableReason();
            return false;
        }
        libraryLoaded = true;
        card = BslLibrary::Card();
        CardDebug(QStringLiteral("BSL Fiber library loaded!"));
    }
    if (!worker) {
        worker = std::make_unique<Protocol_BSLFiber_Thread>(this, card, clock);
        worker->messageHook = [this](const QString& text) { ReportMessage(text, 0); };
        if (workerThreadStarted)
            worker->start(QThread::InheritPriority);
    }
    return CheckLink();
}

QString Protocol_BSLFiber::GetName()
{
    return QStringLiteral("BSLFiber");
}

void Protocol_BSLFiber::SetClockSource(SteadyMsSource source)
{
    clock = std::move(source);
}

void Protocol_BSLFiber::SetSleeper(std::function<void(int)> s)
{
    sleeper = std::move(s);
}

void Protocol_BSLFiber::Sleep(int ms)
{
    if (sleeper)
        sleeper(ms);
    else
        QThread::msleep(ms);
}

// True only with a worker that is busy, so callers that have seen true may use the worker pointer
// without a null check.
bool Protocol_BSLFiber::WorkerBusy() const
{
    return worker && worker->IsBusy();
}

// ---- the card link -----------------------------------------------------------------

bool Protocol_BSLFiber::EnsureCard()
{
    // With both flags set and no outputs pending, this makes no library call. It then tells what
    // was last known about the card; CheckLink is the one that asks the card itself.
    if (!libraryLoaded || !card)
        return false;
    if (!libraryInitialised.load()) {
        const int result = card->init_dll();
        CardDebug(QStringLiteral("lcs_init_dll: %1").arg(result));
        // The "already done" answer counts as success, because the library is then usable all the
        // same.
        if (result != 0 && result != MarkingCardApi::kInitAlreadyDone)
            return false;
        libraryInitialised.store(true);
        // An acquisition made before this initialisation no longer counts, so the block below
        // acquires card 0 again.
        cardAcquired.store(false);
    }
    if (!cardAcquired.load()) {
        // The search runs only while the library lists no card. Each card found gets its own index
        // as its number, which makes card 0 the first one found.
        if (card->count_cards() == 0) {
            const int found = CardCount(card->search_cards());
            for (int i = 0; i < found; ++i)
                card->assign_card(i, i);
        }
        if (card->count_cards() == 0)
            return false;
        if (card->acquire_card(0) != 0)
            return false;
        card->select_card(0);
        cardAcquired.store(true);
        // Sent once per acquisition, so later calls do not move the mirrors away from where a job
        // or frame has put them.
        card->goto_xy(double(settings.base.redDotRestX), double(settings.base.redDotRestY));
    }
    // The exchange reads and clears the flag in one step, so a loss noted by the worker is acted
    // on once and a note arriving meanwhile is not wiped out.
    if (idleOutputsPending.exchange(false))
        SetIdleOutputs(true);
    return libraryInitialised.load() && cardAcquired.load();
}

bool Protocol_BSLFiber::CheckLink()
{
    if (!EnsureCard())
        return false;
    uint32_t b = 0;
    int32_t position = 0;
    const int result = card->get_status(b, position);
    if (result == 0) {
        // The top byte of the status word counts blocks of 4096: 0x02000000 gives 2 * 4096 = 8192.
        // While that byte is 0 the base stays 0 and the next good read tries again.
        if (listBase.load() == 0)
            listBase.store(int((b >> 24) * 4096));
        return libraryInitialised.load() && cardAcquired.load();
    }
    // Only a card-loss code gives up the card. Any other error answers false but keeps the
    // acquisition, so the next call simply asks again.
    if (MarkingCardApi::IsCardLoss(result))
        ReleaseCard();
    return false;
}

// Releases card 0 and has the library remove the cards it lists, so that the next EnsureCard
// searches afresh. The library stays initialised, so init_dll is not repeated.
void Protocol_BSLFiber::ReleaseCard()
{
    if (!card)
        return;
    card->release_card(0);
    const int count = CardCount(card->count_cards());
    for (int i = 0; i < count; ++i)
        card->remove_card(i);
    cardAcquired.store(false);
}

// Use the two outputs only when the result is true: paused is set before the second status read
// and can stay true when that read fails.
bool Protocol_BSLFiber::ReadCardStatus(bool& ready, bool& paused)
{
    ready = false;
    paused = false;
    if (!CheckLink())
        return false;
    uint32_t a = 0;
    int result = card->read_status(a);
    if (MarkingCardApi::IsCardLoss(result)) {
        ReleaseCard();
        return false;
    }
    if (result != 0)
        return false;
    paused = (a & 0x10u) != 0;
    uint32_t b = 0;
    int32_t position = 0;
    result = card->get_status(b, position);
    if (MarkingCardApi::IsCardLoss(result)) {
        // The card is gone with its library state: the next link operation
        // starts from init_dll without calling the library now.
        libraryInitialised.store(false);
        cardAcquired.store(false);
        return false;
    }
    if (result != 0)
        return false;
    // Bit 1 clear is treated as a lost card even though the call itself succeeded.
    if (!(b & 2u)) {
        ReleaseCard();
        return false;
    }
    // Ready needs bit 0 of the first word clear, bit 0 of the second set and an idle worker: a = 0
    // with b = 3 is ready, while a = 1 or b = 2 is not.
    ready = !(a & 1u) && (b & 1u) && !WorkerBusy();
    return true;
}

// ---- status and job control --------------------------------------------------------

bool Protocol_BSLFiber::IsBusy()
{
    return CheckLink();
}

bool Protocol_BSLFiber::IsConnected()
{
    return CheckLink();
}

bool Protocol_BSLFiber::IsJobRunning()
{
    // A busy worker settles the question without a library call, even while its list is not
    // running on the card.
    if (WorkerBusy())
        return true;
    if (!EnsureCard())
        return false;
    uint32_t a = 0;
    int result = card->read_status(a);
    if (result == 0) {
        // Any one of these three bits means running; the second status word is read only when all
        // are clear.
        if (a & (0x1u | 0x100u | 0x200u))
            return true;
        uint32_t b = 0;
        int32_t position = 0;
        result = card->get_status(b, position);
        if (result == 0) {
            // With bit 1 set, bit 0 decides: b = 3 is idle and b = 2 is running. With bit 1 clear
            // the card is released, as in ReadCardStatus.
            if (b & 2u)
                return !(b & 1u);
            ReleaseCard();
            return false;
        }
    }
    // Reached when either read failed, since result holds the code of the last call made.
    if (MarkingCardApi::IsCardLoss(result))
        ReleaseCard();
    return false;
}

bool Protocol_BSLFiber::CanSend()
{
    CardDebug(QStringLiteral("canSend check"));
    bool ready = false;
    bool paused = false;
    return ReadCardStatus(ready, paused) && WorkerBusy();
}

float Protocol_BSLFiber::GetJobProgress()
{
    // -1 stands for no progress to show, which includes a worker that is busy but not yet, or no
    // longer, in its running state.
    if (!worker || !worker->IsBusy() || worker->state.load() != Protocol_BSLFiber_Thread::kRunning)
        return -1.0f;
    return worker->progress.load();
}

float Protocol_BSLFiber::GetElapsedSeconds()
{
    if (!WorkerBusy())
        return -1.0f;
    const qint64 ms = worker->ElapsedMs();
    return ms < 0 ? -1.0f : float(ms) / 1000.0f;
}

bool Protocol_BSLFiber::IsPaused()
{
    bool ready = false;
    bool paused = false;
    return ReadCardStatus(ready, paused) && paused;
}

// False when no job runs, the status cannot be read or the list is already paused, so pause_list
// is not sent twice. A true status read also guarantees that the card pointer is set.
bool Protocol_BSLFiber::Pause()
{
    if (!WorkerBusy())
        return false;
    bool ready = false;
    bool paused = false;
    if (!ReadCardStatus(ready, paused) || paused)
        return false;
    card->pause_list();
    return true;
}

bool Protocol_BSLFiber::Resume()
{
    if (!CheckLink() || !WorkerBusy())
        return false;
    card->restart_list();
    return true;
}

bool Protocol_BSLFiber::Stop()
{
    if (!CheckLink() || !WorkerBusy())
        return false;
    bool ready = false;
    bool paused = false;
    // The result is not needed here: if the status cannot be read, the stop below is still sent.
    ReadCardStatus(ready, paused);
    // A paused list is set going again before it is stopped, so the card is not left in its paused
    // state.
    if (paused)
        card->restart_list();
    // Set before the card is halted, so that a worker noticing the end of the list can already
    // find the flag.
    worker->jobStopped.store(true);
    card->stop_execution();
    return true;
}

// UV sources always have the setting; fiber sources have it for types 1 and 3 only, and then only
// if the device enables it.
bool Protocol_BSLFiber::SupportsQPulseWidth()
{
    const JczSettings& s = settings.base;
    if (s.laserType == kLaserUV)
        return true;
    if (s.laserType == kLaserFiber && (s.fiberType == 1 || s.fiberType == 3))
        return s.qPulseWidthEnabled;
    return false;
}

// Puts back neutral values: no offset or angle, factors of 1, and the 100 that LoadSettings also
// falls back to. Only the settings in memory change; the device profile is not written.
void Protocol_BSLFiber::ResetFieldCalibration()
{
    JczSettings& s = settings.base;
    s.correctionFile.clear();
    s.fieldSize = 100.0f;
    s.fieldOffsetX = s.fieldOffsetY = 0.0f;
    s.fieldAngle = 0.0f;
    s.galvo1IsX = true;
    s.galvo1Sign = s.galvo2Sign = 1.0f;
    s.galvo1Scale = s.galvo2Scale = 1.0f;
    s.galvo1Bulge = s.galvo2Bulge = 1.0f;
    s.galvo1Skew = s.galvo2Skew = 1.0f;
    s.galvo1Trapezoid = s.galvo2Trapezoid = 1.0f;
}

// ---- inputs and outputs ------------------------------------------------------------

void Protocol_BSLFiber::SetOutput(bool value, int bit, bool activeHigh)
{
    // A bit outside 0 to 15 sends nothing, so a port setting of -1 means the output is not used.
    if (bit < 0 || bit > 15 || !card)
        return;
    // The mask limits the write to one pin. Switching on bit 3 of an active-low output gives level
    // false, so data 0 with mask 8, and the other pins keep their state.
    const bool level = activeHigh ? value : !value;
    card->write_io_port_mask(uint16_t((level ? 1u : 0u) << bit), uint16_t(1u << bit));
}

void Protocol_BSLFiber::SetOutputInList(bool value, int bit, bool activeHigh)
{
    if (bit < 0 || bit > 15 || !card)
        return;
    const bool level = activeHigh ? value : !value;
    card->write_io_port_mask_list(uint16_t((level ? 1u : 0u) << bit), uint16_t(1u << bit));
}

void Protocol_BSLFiber::SetIdleOutputs(bool idle)
{
    const JczSettings& s = settings.base;
    SetOutput(!idle, s.busyPortBit, s.busyBitHigh);
    SetOutput(idle, s.readyPortBit, s.readyBitHigh);
}

// Gives false for either polarity when the input cannot be read, so an active-low input does not
// look active just because the card is away. It uses the link as it stands and does not try to
// acquire a card.
bool Protocol_BSLFiber::ReadInput(int bit, bool activeHigh)
{
    if (!card || !libraryInitialised.load() || !cardAcquired.load() || bit < 0 || bit > 15)
        return false;
    uint16_t inputs = 0;
    if (card->read_io_port(inputs) != 0)
        return false;
    const bool level = (inputs >> bit) & 1u;
    return activeHigh ? level : !level;
}

bool Protocol_BSLFiber::IsExternalFrameTriggered()
{
    return ReadInput(settings.base.startFramePortBit, settings.base.startFrameBitHigh);
}

bool Protocol_BSLFiber::IsExternalStartTriggered()
{
    return ReadInput(settings.base.startMarkPortBit, settings.base.startMarkBitHigh);
}

bool Protocol_BSLFiber::IsExternalStopTriggered()
{
    return ReadInput(settings.base.stopMarkPortBit, settings.base.stopMarkBitHigh);
}

bool Protocol_BSLFiber::IsDoorOpen()
{
    return ReadInput(settings.base.doorProtectPortBit, settings.base.doorProtectBitHigh);
}

// Returns raw pin levels, without the polarity settings that ReadInput applies. 0 can mean all
// pins low or no reading.
quint16 Protocol_BSLFiber::GetInputPortBits()
{
    if (!card || !libraryInitialised.load() || !cardAcquired.load())
        return 0;
    uint16_t inputs = 0;
    return card->read_io_port(inputs) == 0 ? inputs : 0;
}

// ---- the stepper axes ------------------------------------------------------------

bool Protocol_BSLFiber::MoveAxis(int axis, int minSpeed, int maxSpeed, int accelTime, int distance, bool relative)
{
    if (axis < 0 || axis > 1 || !CheckLink() || !worker || worker->IsBusy())
        return false;
    double move = double(distance);
    // The kept position is a sum of the distances asked for. From 100, a relative 50 moves 50 and
    // keeps 150; from there an absolute 30 moves -120 and keeps 30.
    if (relative) {
        axisPosition[axis] += move;
    } else {
        move = double(distance) - axisPosition[axis];
        axisPosition[axis] = double(distance);
    }
    card->set_start_list(1);
    // The card takes a length and a direction flag, so -120 goes out as 120 with true. The maximum
    // speed comes before the minimum here, the reverse of this method's own parameters.
    card->set_axis_move(axis, std::fabs(move), move < 0, double(maxSpeed), double(minSpeed), uint16_t(accelTime));
    card->set_end_of_list();
    card->execute_list(1);
    return true;
}

bool Protocol_BSLFiber::ReadAxisPosition(int axis, int, int& position)
{
    if (axis < 0 || axis > 1 || !CheckLink())
        return false;
    // Repeated relative moves can carry the sum past the int range, where the conversion would be
    // undefined, so it is held to the limits first.
    position = int(std::clamp(axisPosition[axis], -2147483648.0, 2147483647.0));
    return true;
}

bool Protocol_BSLFiber::IsAxisMoving()
{
    if (!EnsureCard())
        return false;
    uint32_t a = 0, b = 0, c = 0;
    const int result = card->get_axis_status(a, b, c);
    // Bit 0 of the first word set means the axis is at rest. A failed read also answers false, so
    // false alone does not prove that the move has ended.
    if (result == 0)
        return !(a & 1u);
    if (MarkingCardApi::IsCardLoss(result))
        ReleaseCard();
    return false;
}
