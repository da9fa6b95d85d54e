// The LMC worker's job run: start, streaming, end, pause, resume, stop and
// shut-down, and the board's inputs and outputs.
#include "galvo/protocol_jczfiber_thread.h"

#include "connections/connection.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/laserevent.h"
#include "galvo/jczpacket.h"
#include "platform/timerresolution.h"

#include <QDebug>

#include <QMutexLocker>

#include <cmath>
#include <cstdlib>

namespace {

constexpr unsigned kJobCompletedEvent = 1026;
// Cleared when a marking run starts; set when a framing run starts and when a run is stopped.
constexpr uint16_t kOutputBit8 = 0x0100;

void JobDebug(const char* text)
{
    if (AppState::DebugLogging.load())
        qDebug() << text;
}

} // namespace

// ---- inputs and outputs ------------------------------------------------------------------

void Protocol_JCZFiber_Thread::InputPoll()
{
    // A reply that cannot be parsed leaves the last input word and the triggers as they were.
    SendAndRead(JczPacket::kReadInputs);
    uint16_t word = 0;
    if (!JczPacket::InputWord(reply, word))
        return;
    inputWord.store(word);
    if (AppState::DebugLogging.load())
        qDebug().noquote() << QStringLiteral("In:%1 %2").arg(word, 4, 16, QLatin1Char('0')).arg(word, 16, 2,
                                                                                                QLatin1Char('0'));
    const long long now = Clock::SteadyMs();
    // An input is active when its level equals the configured polarity: word 0x0008 with bit 3 is
    // active if high is true and inactive if it is false. A bit outside 0 to 15 means no input is
    // assigned, and the trigger is not stepped.
    auto feed = [&](JczTrigger& trigger, const std::atomic<int>& bit, const std::atomic<bool>& high) {
        const int b = bit.load();
        if (b < 0 || b > 15)
            return;
        trigger.Step(bool((word >> b) & 1) == high.load(), now);
    };
    markTrigger.SetPulseMode(settings.startMarkPulseMode.load());
    const bool boardBusy = busy.load();
    // The frame trigger counts only while the board is idle, and the mark trigger also during
    // framing, so a mark can be asked for while the frame shows. Stop and door are fed in each
    // state.
    if (!boardBusy)
        feed(frameTrigger, settings.startFramePortBit, settings.startFrameBitHigh);
    if (!boardBusy || !Marking())
        feed(markTrigger, settings.startMarkPortBit, settings.startMarkBitHigh);
    feed(stopTrigger, settings.stopMarkPortBit, settings.stopMarkBitHigh);
    feed(doorTrigger, settings.doorProtectPortBit, settings.doorProtectBitHigh);
}

void Protocol_JCZFiber_Thread::WriteOutputs()
{
    // Sends the whole word, so a change must be stored in outputWord first.
    SendAndRead(JczPacket::kWriteOutputs, outputWord.load());
}

// Changes one bit of the kept word and sends the word, so the other outputs hold their level. With
// bit 4, active low, switching on clears 0x0010. An unassigned bit sends nothing.
void Protocol_JCZFiber_Thread::SetOutput(const std::atomic<int>& bit, const std::atomic<bool>& high, bool active)
{
    const int b = bit.load();
    if (b < 0 || b > 15)
        return;
    const uint16_t mask = uint16_t(1u << b);
    const bool level = active == high.load();
    uint16_t word = outputWord.load();
    word = level ? uint16_t(word | mask) : uint16_t(word & ~mask);
    outputWord.store(word);
    WriteOutputs();
}

void Protocol_JCZFiber_Thread::RedLightIdle()
{
    SetOutput(settings.redLightPortBit, settings.redLightBitHigh, settings.redLightAlways.load());
}

void Protocol_JCZFiber_Thread::IdleOutputs()
{
    SetOutput(settings.busyPortBit, settings.busyBitHigh, false);
    SetOutput(settings.readyPortBit, settings.readyBitHigh, true);
}

void Protocol_JCZFiber_Thread::PulseDone()
{
    // Without an assigned output the worker must not sleep through the pulse time for nothing.
    if (settings.doneMarkPortBit.load() < 0)
        return;
    SetOutput(settings.doneMarkPortBit, settings.doneMarkBitHigh, true);
    const int duration = settings.doneMarkDuration.load();
    // A duration of 0 or less leaves the output active; nothing here takes it back.
    if (duration > 0) {
        msleep(unsigned(duration));
        SetOutput(settings.doneMarkPortBit, settings.doneMarkBitHigh, false);
    }
}

void Protocol_JCZFiber_Thread::SignalDone()
{
    ClearCommand(kSignalDone);
    // Set before the pulse, so whoever waits for done is not held up by the pulse time.
    done.store(true);
    IdleOutputs();
    PulseDone();
}

// ---- the job run ----------------------------------------------------------------------------

void Protocol_JCZFiber_Thread::StartExecution()
{
    JobDebug("Starting job execution");
    linkState.store(kJobRunning);
    ClearCommand(kStartExecution);
    AllowSystemSleep(false);
    jobStartMs.store(Clock::SteadyMs());
    // StreamStep counts from here to find the second block, where it starts the list; a count left
    // from an earlier run would keep the board from starting.
    blocksWritten.store(0);
    started.store(false);

    InputPoll();
    SetOutput(settings.readyPortBit, settings.readyBitHigh, false);
    // A framing run shows neither ready nor busy to outside equipment.
    SetOutput(settings.busyPortBit, settings.busyBitHigh, Marking());
    SetOutput(settings.redLightPortBit, settings.redLightBitHigh,
              framingMode.load() || settings.redLightAlways.load());
    uint16_t word = outputWord.load();
    word = Marking() ? uint16_t(word & ~kOutputBit8) : uint16_t(word | kOutputBit8);
    outputWord.store(word);
    WriteOutputs();

    if (boardKind.load() == 4 && Marking() && LaserIsFiber() && FiberType1to3()) {
        SendAndRead(JczPacket::kMopaStart);
        StatusPoll();
    }
    SendAndRead(JczPacket::kBeforeList);
    SendAndRead(JczPacket::kGalvoPosition);
    // These values do not survive: TakeGalvoPosition overwrites them with the last known position
    // even when the reply is bad.
    uint16_t x = 0x8000, y = 0x8000;
    TakeGalvoPosition(x, y);
    SendAndRead(JczPacket::kMoveGalvos, OneOn(x), OneOn(y));
    // Keeps the same values that were just sent, so the next reader starts from the commanded
    // position.
    KeepGalvoPosition(OneOn(x), OneOn(y));
    if (Marking() && LaserIsFiber()) {
        if (!settings.oscillatorOnDemand.load())
            SendAndRead(JczPacket::kMasterOscillator, 1);
        // Set also when the oscillator runs on demand and nothing was sent here, so StopSequence
        // switches it off in either case.
        oscillatorOn.store(true);
    }
}

// Writes at most one block per call, and only once the board reports ready. The list is started
// after the second block, so the board has one in reserve, or after the first if that is also the
// last. With three blocks, execute follows block 2 and the end of the list follows block 3.
void Protocol_JCZFiber_Thread::StreamStep()
{
    // Inputs and status are still polled when there is nothing to write; otherwise a trigger or
    // the end of a pause would go unseen.
    if (QueuedBlockCount() == 0 || paused.load()) {
        InputPoll();
        StatusPoll();
        msleep(1);
        return;
    }
    for (;;) {
        if (paused.load())
            return;
        InputPoll();
        StatusPoll();
        if (ready.load())
            break;
        // Returns with the command still pending and the block still queued.
        if (pendingCommand.load() == kStopJob || LinkDown() || stopFlag.load())
            return;
        // The first nine blocks are polled for without a sleep, so the board's list fills quickly
        // at the start.
        if (blocksWritten.load() > 8)
            msleep(1);
    }
    QByteArray block;
    bool last = false;
    if (!TakeBlock(block, last))
        return;
    if (!WriteBlock(block, 0))
        return;
    const int count = blocksWritten.fetch_add(1) + 1;
    if (count == 2) {
        SendAndRead(JczPacket::kExecuteList);
        started.store(true);
    }
    if (last) {
        if (count == 1) {
            SendAndRead(JczPacket::kExecuteList);
            started.store(true);
        }
        SendAndRead(JczPacket::kListEnd, 1);
        // Does not return until the board has finished or the run was ended in another way.
        EndJob();
    }
}

// The command is cleared even if the board is already paused, so a repeated request does not stay
// pending. The paused flag is not touched here.
void Protocol_JCZFiber_Thread::PauseBoard()
{
    if (!paused.load())
        SendAndRead(JczPacket::kPause);
    ClearCommand(kPause);
}

void Protocol_JCZFiber_Thread::ResumeBoard()
{
    if (paused.load())
        SendAndRead(JczPacket::kResume);
    ClearCommand(kResume);
}

// Waits for the board to work off its list after the last block was written. It handles pause,
// resume and stop itself, because StreamStep calls it and does not get control back meanwhile. It
// leaves by one of three ways: link lost or worker ending, stop requested, or finished.
void Protocol_JCZFiber_Thread::EndJob()
{
    JobDebug("Ending job");
    ClearCommand(kEndJob);
    for (;;) {
        StatusPoll();
        InputPoll();
        // The door and stop inputs act only on a marking run. The door is looked at first, and a
        // stop that arrives in the same round is taken in a later one.
        if (Marking()) {
            if (!paused.load() && doorTrigger.Take())
                pendingCommand.store(kPause);
            else if (stopTrigger.Take() && pendingCommand.load() != kStopJob) {
                pendingCommand.store(kStopJob);
                Post("jcz_fiber_thread", "External stop triggered");
            }
        }
        int command = pendingCommand.load();
        if (command == kPause) {
            JobDebug("T_Pause");
            PauseBoard();
            // A pause lasts until resume, stop, a lost link or the end of the worker. A stop falls
            // through to the check below the outer loop.
            while (!LinkDown() && !stopFlag.load()) {
                command = pendingCommand.load();
                if (command == kResume || command == kStopJob)
                    break;
                msleep(50);
                StatusPoll();
                InputPoll();
                if (Marking() && stopTrigger.Take() && pendingCommand.load() != kStopJob) {
                    pendingCommand.store(kStopJob);
                    Post("jcz_fiber_thread", "External stop triggered");
                }
            }
            command = pendingCommand.load();
        }
        if (command == kResume) {
            JobDebug("T_Resume");
            ResumeBoard();
        }
        if (!busy.load() || pendingCommand.load() == kStopJob || stopFlag.load() || LinkDown())
            break;
        msleep(10);
    }

    if (LinkDown() || stopFlag.load()) {
        // The board did not say it finished: nothing is reported done, and
        // outside equipment is not told the part is ready. The main loop
        // reports a lost link and connects again.
        ClearQueue();
        started.store(false);
        AllowSystemSleep(true);
        done.store(true);
        return;
    }
    // Tested after the link, so no stop sequence is sent over a lost connection.
    if (pendingCommand.load() == kStopJob) {
        StopSequence();
        return;
    }

    RedLightIdle();
    SendStandby(settings.tickleEnable.load());
    if (LaserIsFiber()) {
        SendAndRead(JczPacket::kMasterOscillator, 0);
        oscillatorOn.store(false);
    }
    WriteOutputs();
    WriteOutputs();
    SendAndRead(JczPacket::kAfterJob, 3);
    SendAndRead(JczPacket::kAfterJob, 3);
    {
        // The galvos stay where the list left them.
        QMutexLocker lock(&blockMutex);
        // The cache is shared with the code that builds lists, hence the lock. An unknown position
        // leaves the kept one alone.
        if (cache.positionKnown)
            galvoPosition.store((uint32_t(cache.lastX) << 16) | cache.lastY);
    }
    ClearQueue();

    if (Marking() && !linkError.load()) {
        const long long since = jobStartMs.load();
        // Rounded to the nearest second: 2499 ms gives 2 and 2500 ms gives 3.
        const long long seconds = std::llround(double(Clock::SteadyMs() - since) / 1000.0);
        if (messageHook)
            messageHook(JobCompletedText(seconds));
        // Inside a multi-job run the done output and the completion event are held back, and
        // endStepSkipped records that they are still owed.
        if (!MultiJobRunActive.load()) {
            endStepSkipped.store(false);
            SignalDone();
            if (eventHook)
                eventHook(kJobCompletedEvent);
            else
                PostLaserEvent(kJobCompletedEvent);
        } else {
            endStepSkipped.store(true);
        }
    }
    started.store(false);
    AllowSystemSleep(true);
    // Ready is stored before done, so a thread woken by done already finds the worker ready.
    linkState.store(kReady);
    done.store(true);
}

// Builds a complete one-block list that jumps to the field centre, padded to block size. The
// caller supplies the jump length, since the start point is not known here. A delay of 0 is left
// out of the list.
QByteArray Protocol_JCZFiber_Thread::CentreBlock(int delay, int jumpSpeed, int jumpDelay, uint16_t length) const
{
    QByteArray block;
    JczPacket::Append(block, JczPacket::kListBegin);
    if (delay > 0)
        JczPacket::Append(block, JczPacket::kListDelay, uint32_t(delay));
    JczPacket::Append(block, JczPacket::kListJumpSpeed, uint32_t(jumpSpeed));
    JczPacket::Append(block, JczPacket::kListJumpDelay, uint32_t(jumpDelay));
    JczPacket::Append(block, JczPacket::kListJump, JczPacket::kCentre, JczPacket::kCentre, 0, length);
    JczPacket::PadBlock(block);
    return block;
}

// Polls until the board is no longer busy, or gives up with a warning. Nothing is returned, so the
// callers carry on in both cases. Shutdown passes endOnStopFlag as false, so that a stopFlag
// already raised does not cut its waits short.
void Protocol_JCZFiber_Thread::WaitNotBusy(const char* where, bool pollInputs, bool endOnStopFlag)
{
    const long long start = Clock::SteadyMs();
    for (;;) {
        if (pollInputs)
            InputPoll();
        StatusPoll();
        if (!busy.load())
            return;
        const char* why = nullptr;
        if (linkError.load())
            why = "the link failed";
        else if (!connection || !connection->IsOpen())
            why = "the connection closed";
        else if (endOnStopFlag && stopFlag.load())
            why = "the worker is stopping";
        else if (Clock::SteadyMs() - start > kBusyWaitMs)
            why = "the board stayed busy for 10 s";
        if (why) {
            qWarning("LMC board: %s ended the wait for the board to finish (%s)", why, where);
            return;
        }
        msleep(1);
    }
}

// Aborts the running list, switches the oscillator off, then brings the galvos back to the centre
// with a short list of its own before the outputs go to idle. It runs to the end even if the link
// fails on the way, so that done is set and no waiting thread hangs.
void Protocol_JCZFiber_Thread::StopSequence()
{
    JobDebug("Terminating job");
    stopsBegun.fetch_add(1);
    // Cleared at the start, so a stop posted during the sequence is not wiped out at its end.
    ClearCommand(kStopJob);
    StatusPoll();
    SendAndRead(JczPacket::kStopList);
    if (LaserIsFiber() && oscillatorOn.load()) {
        SendAndRead(JczPacket::kMasterOscillator, 0);
        oscillatorOn.store(false);
    }
    outputWord.store(uint16_t(outputWord.load() | kOutputBit8));
    WriteOutputs();
    StatusPoll();
    SendAndRead(JczPacket::kBeforeList);
    SendAndRead(JczPacket::kGalvoPosition);
    uint16_t x = 0x8000, y = 0x8000;
    TakeGalvoPosition(x, y);
    const uint32_t lastX = OneOn(x), lastY = OneOn(y);
    SendAndRead(JczPacket::kMoveGalvos, lastX, lastY);

    int jumpSpeed = 0;
    {
        QMutexLocker lock(&blockMutex);
        // The speed of the aborted list is used again; if none was set yet, 0 is sent instead of
        // the marker value.
        jumpSpeed = cache.jumpSpeed == ListCache::kUnknown ? 0 : cache.jumpSpeed;
    }
    // Straight distance to the centre: 300 units off in X and 400 in Y give 500.
    const double length = std::hypot(double(lastX) - JczPacket::kCentre, double(lastY) - JczPacket::kCentre);
    WriteBlock(CentreBlock(0, jumpSpeed, 32, JczPacket::Distance(length)), 1);
    SendAndRead(JczPacket::kExecuteList);
    SendAndRead(JczPacket::kListEnd, 1);
    WaitNotBusy("stop", false, true);
    KeepGalvoPosition(JczPacket::kCentre, JczPacket::kCentre);

    SendAndRead(JczPacket::kWriteOutputs, kOutputBit8);
    SendStandby(settings.tickleEnable.load());
    RedLightIdle();
    IdleOutputs();
    WriteOutputs();
    WriteOutputs();

    // Blocks still waiting belong to the aborted job and would otherwise be written in the next
    // run.
    ClearQueue();
    started.store(false);
    MoveToRest();
    // Only a stopped marking run is reported and pulses the done output; a stopped frame ends
    // quietly.
    if (Marking() && !LinkDown()) {
        Post("jcz_thread", "Job stopped");
        PulseDone();
    }
    AllowSystemSleep(true);
    // With the link down the state must not read ready, or a new job could be started on a lost
    // board.
    if (!LinkDown())
        linkState.store(kReady);
    done.store(true);
}

// Lets the current list finish, centres the galvos and switches the laser signals off. With board
// kind 0 or a lost link it sends nothing.
void Protocol_JCZFiber_Thread::Shutdown()
{
    const int kind = boardKind.load();
    if (kind == 0 || LinkDown())
        return;
    JobDebug("Sending shutdown sequence");
    shuttingDown = true;
    WaitNotBusy("shut-down", true, false);
    const QByteArray block = CentreBlock(800, 664, 15, 1);
    SendAndRead(JczPacket::kBeforeList);
    SendAndRead(JczPacket::kGalvoPosition);
    SendAndRead(JczPacket::kMoveGalvos, 0x8001, 0x8001);
    StatusPoll();
    WriteBlock(block, 1);
    SendAndRead(JczPacket::kExecuteList);
    SendAndRead(JczPacket::kListEnd, 1);
    WaitNotBusy("shut-down", false, false);
    // The order of the steps depends on the board kind: kind 1 zeroes its outputs last, kinds 3 to
    // 6 do it first. Other kinds get only the centring list.
    if (kind == 1) {
        SendAndRead(JczPacket::kWriteOutputs, 0x0020);
        SendStandby(false);
        SendAndRead(JczPacket::kMasterOscillator, 0);
        // Checked again because the commands above can themselves have failed the link.
        if (!linkError.load())
            SendAndRead(JczPacket::kWriteOutputs, 0);
    } else if (kind >= 3 && kind <= 6) {
        SendAndRead(JczPacket::kWriteOutputs, 0);
        SendStandby(false);
        SendAndRead(JczPacket::kMasterOscillator, 0);
        if (!linkError.load())
            SendAndRead(JczPacket::kAnalogOutput, 409);
    }
}

// ---- galvo position and the axis ---------------------------------------------------------

void Protocol_JCZFiber_Thread::KeepGalvoPosition(uint32_t x, uint32_t y)
{
    // The masks keep a value above 16 bits in Y from spilling into X. Both halves share one
    // atomic, so a reader cannot get X from one position and Y from another.
    galvoPosition.store(((x & 0xFFFF) << 16) | (y & 0xFFFF));
}

// Must directly follow the kGalvoPosition request, because it parses the last reply. On false, x
// and y still hold the last known position, so callers may go on without checking.
bool Protocol_JCZFiber_Thread::TakeGalvoPosition(uint16_t& x, uint16_t& y)
{
    const uint32_t kept = galvoPosition.load();
    x = uint16_t(kept >> 16);
    y = uint16_t(kept & 0xFFFF);
    uint16_t readX = 0, readY = 0;
    // 0 is no board coordinate: a garbled reply, not a place on the field.
    if (!JczPacket::GalvoPosition(reply, readX, readY) || readX == 0 || readY == 0) {
        JobDebug("The galvo position reply was short or off the field; the last known position is kept");
        return false;
    }
    x = readX;
    y = readY;
    KeepGalvoPosition(x, y);
    return true;
}

void Protocol_JCZFiber_Thread::AxisMove()
{
    const int distance = axisDistance.load();
    const bool relative = axisRelative.load();
    if (relative) {
        // A relative move sends the parameters again first, even when the distance turns out to be
        // 0.
        SendAndRead(JczPacket::kParamsDone, 0);
        SendSharedParameters(boardKind.load());
    }
    StatusPoll();
    if (!relative || distance != 0) {
        SendAndRead(JczPacket::kAxisSpeeds, uint32_t(axisMinSpeed.load()), uint32_t(axisMaxSpeed.load()));
        SendAndRead(JczPacket::kAxisAcceleration, uint32_t(axisAccelTime.load()));
        const int kind = boardKind.load();
        if ((kind == 1 || kind == 3 || kind == 4 || kind == 6) && LaserIsFiber())
            SendAndRead(JczPacket::kMasterOscillator, 0);
        // Widened before taking the absolute value, because the most negative int has no positive
        // counterpart.
        const uint32_t magnitude = uint32_t(std::llabs((long long)distance));
        // Sign and magnitude, not two's complement: -70000 has magnitude 0x11170, so the low word
        // is 0x1170 and the high word 0x0001 with the sign bit, 0x8001.
        const uint32_t high = ((magnitude >> 16) & 0x7FFF) | (distance < 0 ? 0x8000u : 0u);
        SendAndRead(JczPacket::kAxisMove, magnitude & 0xFFFF, high);
    } else {
        // A relative move by 0 starts no motion, so done is set here; for a real move this method
        // leaves it alone.
        done.store(true);
    }
    ClearCommand(kMoveAxis);
}

void Protocol_JCZFiber_Thread::AxisRead()
{
    SendAndRead(JczPacket::kAxisPosition);
    int32_t position = kNoAxisValue;
    if (!JczPacket::AxisPosition(reply, position))
        position = kNoAxisValue;
    // Stored before done, so a waiting thread reads the new result. A reply that cannot be parsed
    // gives kNoAxisValue, not an old position.
    axisResult.store(position);
    ClearCommand(kReadAxis);
    done.store(true);
}
