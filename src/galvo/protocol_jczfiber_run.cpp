// The LMC worker's conversation with the board: connecting, detection and
// start-up, parameters, the job run, stop and shut-down, and the inputs and
// outputs.
#include "galvo/protocol_jczfiber_thread.h"

#include "connections/connection.h"
#include "connections/connection_libusb.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "galvo/carddriverimage.h"
#include "galvo/jczpacket.h"
#include "platform/timerresolution.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

std::atomic<bool> MultiJobRunActive{false};

namespace {

constexpr int kProductNeedsDriver = 0x9980;

void LinkDebug(const QString& text)
{
    if (AppState::DebugLogging.load())
        qDebug().noquote() << text;
}

// A count the board takes in one 16-bit word, from a double that may come
// from an imported profile: NaN gives `nanValue`.
uint32_t BoardWord(double value, double low, double high, double nanValue)
{
    // NaN is caught first because every comparison with it is false: std::clamp would hand it
    // back, and converting NaN to an integer is undefined.
    if (std::isnan(value))
        return uint32_t(nanValue);
    // Clamping before the conversion makes infinity end at `high`; the conversion then drops the
    // fraction, so 333.3 gives 333.
    return uint32_t(std::clamp(value, low, high));
}

} // namespace

// ---- small helpers ------------------------------------------------------------------

QString Protocol_JCZFiber_Thread::JobCompletedText(long long s)
{
    // 7384 s gives h = 2, m = 123 - 120 = 3 and t = 4, shown as 2:03:04.
    const long long h = s / 3600;
    const long long m = s / 60 - 60 * h;
    const long long t = s % 60;
    const QString text = QCoreApplication::translate("jcz_thread", h == 0 ? "Job completed in %1:%2"
                                                                           : "Job completed in %1:%2:%3");
    // The leading number is not padded and the ones after it take two digits, so 65 s reads 1:05.
    if (h == 0)
        return text.arg(m).arg(t, 2, 10, QLatin1Char('0'));
    return text.arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(t, 2, 10, QLatin1Char('0'));
}

// 30 kHz gives 333.3 and so 333; 0.2 kHz gives 50000, cut to 0x7FFF; 20000 kHz gives 0.5, raised
// to 1.
int Protocol_JCZFiber_Thread::PeriodFromKHz(double kHz)
{
    // Computed in double: 10000 / 0 is infinite, and converting that to an
    // int is undefined.
    return int(BoardWord(10000.0 / kHz, 1.0, 0x7FFF, 0x7FFF));
}

uint32_t Protocol_JCZFiber_Thread::OneOn(uint16_t coordinate)
{
    // The sum is made in 32 bits, so 0xFFFF becomes 0x10000 and is cut back to 0xFFFF instead of
    // wrapping to 0 at the opposite edge of the field.
    return std::min<uint32_t>(uint32_t(coordinate) + 1, 0xFFFF);
}

void Protocol_JCZFiber_Thread::SetCorrectionTables(const std::vector<uint16_t>& x, const std::vector<uint16_t>& y)
{
    // Both tables change under one lock, and UploadCorrection copies both under the same lock, so
    // it cannot pair a new X table with an old Y table.
    QMutexLocker lock(&tableMutex);
    tableX = x;
    tableY = y;
}

void Protocol_JCZFiber_Thread::SetCardDriverFile(const QString& path)
{
    QMutexLocker lock(&tableMutex);
    // Only a different path lifts the refusal; setting the same path again does not make the
    // worker repeat its message.
    if (path != cardDriverFile)
        driverRefused = false;
    cardDriverFile = path;
}

// Runs on the worker thread from Connect, which has already made sure that the connection is a USB
// one. It holds the board's controller in reset, writes the image record by record, releases the
// controller and closes the link. Each way out leaves the link state at connecting, so later
// passes of run() open the board again.
void Protocol_JCZFiber_Thread::DownloadCardDriver()
{
    auto* usb = qobject_cast<Connection_LibUSB*>(connection);
    QString path;
    bool refused = false;
    {
        // The refusal is noted before the file is loaded, and its old value is kept to decide
        // whether to speak. If SetCardDriverFile brings a new path during the load, its clearing
        // of the flag therefore survives.
        QMutexLocker lock(&tableMutex);
        path = cardDriverFile;
        refused = driverRefused;
        driverRefused = true;
    }
    CardDriverImage image;
    if (path.isEmpty() || !image.Load(path)) {
        // Said once; the board is looked at again when a file is chosen.
        if (!refused && messageHook)
            messageHook(path.isEmpty() ? QCoreApplication::translate(
                                             "jcz_fiber_thread",
                                             "This board needs its card driver: choose its file with \"Card "
                                             "driver file\" in Edit > Device Settings")
                                       : image.Error());
        connection->Close();
        msleep(500);
        return;
    }
    Post("gcode_thread", "Flashing card driver...");
    char hold = 1;
    bool ok = usb->ControlTransfer(0x40, 0xA0, 0xE600, 0, &hold, 1);
    // `ok` starts with the result of the reset request, so no record is written unless the
    // controller was held, and the first failed record ends the download.
    for (const CardDriverImage::Record& record : image.Records()) {
        if (!ok)
            break;
        // The transfer is given a writable buffer while the record is const, so the bytes go
        // through a copy.
        QByteArray bytes = record.bytes;
        ok = usb->ControlTransfer(0x40, 0xA0, record.address, 0, bytes.data(), quint16(bytes.size()));
    }
    if (!ok) {
        // Releasing the controller now would start a half-written program;
        // it stays in reset and the next attempt loads the whole image.
        Post("jcz_fiber_thread", "Card driver download failed");
        {
            QMutexLocker lock(&tableMutex);
            driverRefused = false;
        }
        connection->Close();
        msleep(500);
        return;
    }
    char release = 0;
    usb->ControlTransfer(0x40, 0xA0, 0xE600, 0, &release, 1);
    {
        QMutexLocker lock(&tableMutex);
        driverRefused = false;
    }
    msleep(100);
    // Closing makes the next Connect open the board afresh and look at its product id again; the
    // same id would start another download.
    connection->Close();
}

void Protocol_JCZFiber_Thread::Post(const char* context, const char* text)
{
    if (messageHook)
        messageHook(QCoreApplication::translate(context, text));
}

bool Protocol_JCZFiber_Thread::LinkDown() const
{
    return linkError.load() || !connection || !connection->IsOpen();
}

bool Protocol_JCZFiber_Thread::LaserIsFiber() const
{
    return settings.laserType.load() == 1;
}

bool Protocol_JCZFiber_Thread::FiberType1to3() const
{
    const int type = settings.fiberType.load();
    return type >= 1 && type <= 3;
}

// ---- main loop ------------------------------------------------------------------------

void Protocol_JCZFiber_Thread::run()
{
    if (messageHook)
        Post("gcode_thread", "Waiting for connection...");
    while (!stopFlag.load()) {
        // One pass does one step of the current state; the link checks below then run whatever
        // that step was, so the steps themselves need not handle a lost link.
        switch (linkState.load()) {
        case kConnecting:
            Connect();
            break;
        case kDetecting:
            // Busy as the last reply said: a board still running a list
            // from before is left to finish.
            if (busy.load()) {
                msleep(20);
                StatusPoll();
            } else {
                detecting.store(true);
                Detect();
            }
            break;
        case kReady:
            ReadyPass();
            break;
        case kJobRunning: {
            // One reading of the command decides this pass. Stop, pause and resume come before the
            // triggers, and StreamStep gets its turn only when none of these applied.
            const int command = pendingCommand.load();
            if (command == kStopJob) {
                StopSequence();
            } else if (command == kPause) {
                PauseBoard();
            } else if (command == kResume) {
                ResumeBoard();
            } else if (Marking() && !paused.load() && doorTrigger.Take()) {
                // A trigger only posts the command here; the next pass carries it out through the
                // same branch as a command from the program.
                pendingCommand.store(kPause);
            } else if (!framingMode.load() && stopTrigger.Take()) {
                pendingCommand.store(kStopJob);
                Post("jcz_fiber_thread", "External stop triggered");
            } else {
                StreamStep();
            }
            break;
        }
        default:
            // The link states have no value 2; a value without a case starts over at connecting.
            linkState.store(kConnecting);
            break;
        }

        // Closing the connection here lets the check below see a closed link and clear the job
        // state. The flag must be cleared too, since nothing is sent while it is set.
        if (linkError.load()) {
            Post("jcz_fiber_thread", "Error encountered - Disconnected");
            if (connection)
                connection->Close();
            linkError.store(false);
        }
        // Leaving out the connecting state keeps this from running again on each failed attempt to
        // open the board. The exchange also tells whether a job was running, and only then is
        // system sleep allowed again.
        if (connection && !connection->IsOpen() && linkState.load() != kConnecting) {
            if (linkState.exchange(kConnecting) == kJobRunning)
                AllowSystemSleep(true);
            detecting.store(false);
            busy.store(false);
            // The job ends with the link: what is left of it is not sent to
            // the board that comes back.
            started.store(false);
            ClearQueue();
            pendingCommand.store(kNoCommand);
            // The pending command will not be carried out any more, so whoever waits for the done
            // flag is released here.
            done.store(true);
            msleep(20);
        }
    }
    // The shut-down sequence runs on this thread after the loop, because only the worker may use
    // the connection.
    Shutdown();
    busy.store(false);
}

// Tries once to open the board and otherwise waits half a second, leaving the state at connecting
// for the next pass. After a successful open it drains old input, resets everything kept about the
// previous session and only then moves on to detection.
void Protocol_JCZFiber_Thread::Connect()
{
    LinkDebug(QStringLiteral("Attemping connection..."));
    if (!connection) {
        msleep(500);
        return;
    }
    connection->Open();
    if (!connection->IsOpen()) {
        msleep(500);
        return;
    }
    LinkDebug(QStringLiteral("Connected"));
    auto* usb = qobject_cast<Connection_LibUSB*>(connection);
    if (usb && usb->FoundProductId() == kProductNeedsDriver) {
        DownloadCardDriver();
        return;
    }
    // Whatever the board still had to say belongs to an earlier talk.
    QByteArray drop;
    // At most eight reads are made, so a board that keeps sending cannot hold the worker here; a
    // failed or empty read simply ends the draining.
    for (int i = 0; i < 8 && connection->IsOpen(); ++i) {
        drop.clear();
        if (!connection->Read(drop) || drop.isEmpty())
            break;
        LinkDebug(QStringLiteral("-- read buffered data"));
    }
    linkError.store(false);
    // A board that comes back starts with nothing to do: a list queued or
    // a start posted while it was away was meant for a user who may have
    // left the machine since.
    connects.fetch_add(1);
    ClearQueue();
    pendingCommand.store(kNoCommand);
    started.store(false);
    done.store(true);
    reply.clear();
    boardKind.store(0);
    ready.store(false);
    busy.store(false);
    paused.store(false);
    frameTrigger.Reset();
    markTrigger.Reset();
    stopTrigger.Reset();
    doorTrigger.Reset();
    // -1 matches neither 0 nor 1, so the red light setting counts as not yet applied to this
    // board.
    redLightApplied = -1;
    linkState.store(kDetecting);
    msleep(100);
}

// One idle pass: it handles a posted command, applies a changed red light setting, polls the board
// and, if a start is pending, begins the job. The order matters at the end, where the start relies
// on the status just read.
void Protocol_JCZFiber_Thread::ReadyPass()
{
    switch (pendingCommand.load()) {
    case kSendParameters:
        // The command is not cleared here; UploadCorrection, called on the way, empties the slot
        // and sets the done flag.
        SendParameters(boardKind.load());
        break;
    case kStopJob:
        StopSequence();
        break;
    case kSignalDone:
        SignalDone();
        break;
    case kMoveAxis:
        AxisMove();
        break;
    case kReadAxis:
        AxisRead();
        break;
    case kPause:
    case kResume:
    case kEndJob: {
        // Posted as the job ended: nothing is left to pause or resume, and
        // a command left pending would keep every later one out.
        const int command = pendingCommand.load();
        ClearCommand(Command(command));
        done.store(true);
        break;
    }
    default:
        break;
    }
    const bool always = settings.redLightAlways.load();
    if (redLightApplied != int(always)) {
        RedLightIdle();
        redLightApplied = int(always);
    }
    if (boardKind.load() != 0) {
        StatusPoll();
        // The inputs are read on every second pass, the status on each one.
        if (++passCount % 2 == 0)
            InputPoll();
        // A start stays pending across passes until the board reports ready and not busy, so it is
        // delayed rather than lost.
        if (pendingCommand.load() == kStartExecution && ready.load() && !busy.load())
            StartExecution();
    }
    msleep(1);
}

// ---- detection, start-up and parameters --------------------------------------------

void Protocol_JCZFiber_Thread::StatusPoll()
{
    // The result lies in the flags: ReadReply passes the reply to TakeStatus, which refreshes
    // busy, paused, ready and axis-moving.
    SendAndRead(JczPacket::kStatus, 0);
}

// Tells the board kind from bytes 2 and 3 of a status reply, runs the start-up sequence for that
// kind and sets the state to ready. The kind is kept in boardKind, since parameters sent later
// depend on it.
void Protocol_JCZFiber_Thread::Detect()
{
    LinkDebug(QStringLiteral("Running startup sequence"));
    SendAndRead(JczPacket::kStartupPoll);
    // `reply` is overwritten by the next command, so the first answer has to be copied before the
    // signature is asked for.
    const QByteArray first = reply;
    SendAndRead(JczPacket::kStatus, 1);
    const QByteArray signature = reply;
    if (linkError.load() || signature.size() < JczPacket::kReplySize) {
        msleep(20); // kind 0: the next pass tries again
        return;
    }

    const uint8_t b2 = uint8_t(signature[2]);
    const uint8_t b3 = uint8_t(signature[3]);
    // Used only for signature 02 4C: with 12 in byte 4 of the first reply the kind is 5, otherwise
    // 4. A short first reply counts as not digital.
    const bool digital = first.size() >= JczPacket::kReplySize && uint8_t(first[4]) == 12;
    int kind = 3;
    const char* found = "Found USB-Lite";
    if (b2 == 0x08 && b3 == 0x84) {
        kind = 1;
        found = "Found LMC2-Lite";
    } else if (b2 == 0x20 && b3 == 0x8C) {
        kind = 2;
        found = "Found LMC2-Lite-Digital";
    } else if ((b2 == 0x21 && b3 == 0x84) || (b2 == 0x20 && b3 == 0x94) || (b2 == 0x02 && b3 == 0x84)) {
        kind = 3;
    } else if (b2 == 0x01 && b3 == 0x23) {
        kind = 6;
        found = "Found LMC-Dynamic";
    } else if (b2 == 0x02 && b3 == 0x4C) {
        kind = digital ? 5 : 4;
        found = !digital ? "Found LMC4"
                : LaserIsFiber() ? "Found LMC4 Digital - Wrong laser type chosen"
                                 : "Found LMC4 Digital";
    } else if (b2 == 0x02 && b3 == 0x23) {
        kind = 4;
        found = "Found LMC4";
    } else {
        // An unknown signature is reported but not refused: `kind` keeps its initial 3, and the
        // board is started like the other boards of that kind.
        found = nullptr;
    }
    boardKind.store(kind);
    if (!found && messageHook)
        messageHook(QCoreApplication::translate("jcz_fiber_thread", "Unrecognized board signature: ") +
                    QString::fromLatin1(signature.left(JczPacket::kReplySize).toHex(' ')));

    SendAndRead(JczPacket::kStartupPoll);
    if (kind == 1 || kind == 2)
        StartupLmc2Lite(kind);
    else
        StartupPair(kind);
    // This is reached even if the link failed during start-up. The remaining commands were then
    // skipped, and run() closes the link and goes back to connecting on the same pass.
    linkState.store(kReady);
    detecting.store(false);
    if (found)
        Post("jcz_fiber_thread", found);
}

void Protocol_JCZFiber_Thread::StartupLmc2Lite(int kind)
{
    LinkDebug(QStringLiteral("Running startup sequence (LMC2_Lite)"));
    // Rounds 0 and 1 read 56 words each and rounds 2 and 3 read 8 each, 128 in all. The words go
    // only to the debug log.
    for (int round = 0; round < 4; ++round) {
        QString line;
        for (int index = 0; index < (round < 2 ? 56 : 8); ++index) {
            SendAndRead(JczPacket::kReadBoardWord, index);
            // The word arrives low byte first, so byte 3 is printed before byte 2: 34 12 in the
            // reply is logged as 1234.
            if (reply.size() >= 4)
                line += QStringLiteral("%1%2 ")
                            .arg(uint8_t(reply[3]), 2, 16, QLatin1Char('0'))
                            .arg(uint8_t(reply[2]), 2, 16, QLatin1Char('0'));
        }
        LinkDebug(line);
    }
    const bool mopaStart = LaserIsFiber() && FiberType1to3();
    if (kind == 2) {
        SendAndRead(JczPacket::kParamsDone);
        StatusPoll();
        SendAndRead(JczPacket::kStartupPoll);
        if (mopaStart)
            SendAndRead(JczPacket::kMopaStart);
        SendAndRead(JczPacket::kLiteDigitalStart);
        SendAndRead(JczPacket::kLiteDigitalStart);
        for (int index = 0; index < 8; ++index)
            SendAndRead(JczPacket::kReadBoardWord, index);
        SendAndRead(JczPacket::kParamsDone);
    } else {
        SendAndRead(JczPacket::kStartupPoll);
        StatusPoll();
        SendAndRead(JczPacket::kStartupPoll);
        if (mopaStart)
            SendAndRead(JczPacket::kMopaStart);
        SendAndRead(JczPacket::kParamsDone);
    }
    if (!linkError.load())
        SendAndRead(JczPacket::kLiteStart, 1);
    SendParameters(kind);
}

void Protocol_JCZFiber_Thread::StartupPair(int kind)
{
    const bool lmc4 = kind == 4 || kind == 5;
    LinkDebug(lmc4 ? (kind == 5 ? QStringLiteral("Running startup sequence (LMC4_Digi)")
                            : QStringLiteral("Running startup sequence (LMC4)"))
               : QStringLiteral("Running startup sequence (USB_Lite)"));
    // Kind 5 never gets the MOPA start; kinds 3, 4 and 6 get it with laser type 1 and fiber type 1
    // to 3.
    const bool mopaStart = (!lmc4 || kind == 4) && LaserIsFiber() && FiberType1to3();
    for (int round = 0; round < 2; ++round) {
        SendAndRead(JczPacket::kStartupPoll);
        StatusPoll();
        SendAndRead(JczPacket::kStartupPoll);
        if (mopaStart)
            SendAndRead(JczPacket::kMopaStart);
    }
    SendAndRead(JczPacket::kParamsDone);
    SendParameters(kind);
}

void Protocol_JCZFiber_Thread::SendStandby(bool enable)
{
    const uint32_t period = uint32_t(PeriodFromKHz(settings.tickleFrequency.load()));
    // A tickle pulse of 1 gives 1000 / 50 = 20. Period and pulse are sent even when standby is
    // disabled; only the last word differs.
    const uint32_t pulse = BoardWord(double(settings.ticklePulse.load()) * 1000.0 / 50.0, 0, 0xFFFF, 0);
    SendAndRead(JczPacket::kStandbyPulses, period, pulse, enable ? 1 : 0);
}

// Sends what all board kinds take, beginning with the correction table. Laser type and board kind
// choose the commands in between, so a change of either setting needs the whole set sent again.
void Protocol_JCZFiber_Thread::SendSharedParameters(int kind)
{
    LinkDebug(QStringLiteral("Sending startup params (Shared)"));
    UploadCorrection();
    SendAndRead(JczPacket::kListEnd, 0);
    const int type = settings.laserType.load();
    // Types 1 to 3 share laser mode 1 and type 0 uses mode 0; for another value no mode is sent.
    if (type >= 1 && type <= 3)
        SendAndRead(JczPacket::kLaserMode, 1);
    else if (type == 0)
        SendAndRead(JczPacket::kLaserMode, 0);
    SendAndRead(JczPacket::kSharedParam17, 1);
    SendAndRead(JczPacket::kSharedParam1C, 1);
    SendStandby(settings.tickleEnable.load());
    SendAndRead(JczPacket::kSharedParam1A, 200);
    if (type == 1 || type == 2 || (type == 0 && settings.pwmEnabled.load())) {
        // One period goes into both commands: a maximum of 50 kHz gives 200.
        const uint32_t d = uint32_t(PeriodFromKHz(settings.maxFrequency.load()));
        SendAndRead(JczPacket::kMaxFreqPeriod, d);
        SendAndRead(JczPacket::kBasePeriod, d);
    }
    if (type == 3) {
        const double simmer = settings.simmer.load();
        // Simmer is a fraction of full scale: 0.5 gives 2047.5, rounded to 2048. The second word
        // is 0 only for a simmer of exactly zero.
        SendAndRead(JczPacket::kSimmer, BoardWord(std::round(simmer * 4095.0), 0, 4095, 0), simmer != 0.0 ? 1 : 0);
        SendAndRead(JczPacket::kUvParams);
    }
    if ((kind == 1 || kind == 3 || kind == 4 || kind == 6) && type == 1) {
        const int fiber = settings.fiberType.load();
        // Narrower than FiberType1to3: type 2 is left out here, so it gets 0 for the master
        // oscillator and no MOPA parameters.
        const bool mopa = fiber == 1 || fiber == 3;
        if (mopa) {
            SendAndRead(JczPacket::kMopaParams2F, 1);
            SendAndRead(JczPacket::kMopaParams30, 0);
            oscillatorOn.store(true);
        }
        SendAndRead(JczPacket::kMasterOscillator, mopa && !settings.oscillatorOnDemand.load() ? 1 : 0);
    }
    if (type == 2)
        SendAndRead(JczPacket::kUvParams);
    if (kind == 2 || kind == 4 || kind == 5 || kind == 6)
        SendAndRead(JczPacket::kBoardParams2E, 4091, 1, 409, 100);
    const double field = settings.fieldSize.load();
    // A field size of 110 gives 148.9, rounded to 149. A size of zero gives infinity and so
    // 0x7FFF, and a very large one is held at 1.
    SendAndRead(JczPacket::kFieldParams, 0, BoardWord(std::round(16384.0 / field), 1, 0x7FFF, 0x7FFF), 1000, 24);
}

// Used both at the end of start-up and for a posted parameter command. After the shared part each
// board family gets its own sequence, kinds 3 and 6 taking the last branch; then the outputs are
// set to idle and the galvos go to the rest position.
void Protocol_JCZFiber_Thread::SendParameters(int kind)
{
    if (kind == 0)
        return;
    SendSharedParameters(kind);
    if (kind == 1 || kind == 2) {
        LinkDebug(QStringLiteral("Sending startup params (LMC2_Lite)"));
        SendAndRead(JczPacket::kWriteOutputs, 0);
        SendAndRead(JczPacket::kBoardParams3A, 0);
        if (kind == 1) {
            SendAndRead(JczPacket::kLiteParams31, 4);
            SendAndRead(JczPacket::kLiteParams31, 1);
        }
        SendAndRead(JczPacket::kBoardParams3A, 0);
        StatusPoll();
        InputPoll();
        WriteOutputs();
    } else if (kind == 4 || kind == 5) {
        LinkDebug(QStringLiteral("Sending startup params (LMC4)"));
        SendAndRead(JczPacket::kBoardParams3A, 0);
        SendAndRead(JczPacket::kAnalogOutput, 2047);
        SendAndRead(JczPacket::kBoardParams3A, 0);
        StatusPoll();
        WriteOutputs();
    } else {
        LinkDebug(QStringLiteral("Sending startup params (USB_Lite)"));
        SendAndRead(JczPacket::kBoardParams3A, 0);
        SendAndRead(JczPacket::kWriteOutputs, 0);
        SendAndRead(JczPacket::kBoardParams3A, 0);
        SendAndRead(JczPacket::kAnalogOutput, 3275);
        StatusPoll();
        WriteOutputs();
    }
    SetOutput(settings.readyPortBit, settings.readyBitHigh, true);
    SetOutput(settings.busyPortBit, settings.busyBitHigh, false);
    RedLightIdle();
    // Noted here so that the next ReadyPass does not apply the same red light setting a second
    // time.
    redLightApplied = int(settings.redLightAlways.load());
    StatusPoll();
    MoveToRest();
}

void Protocol_JCZFiber_Thread::UploadCorrection()
{
    std::vector<uint16_t> x, y;
    {
        // The tables are copied so that the lock is not held during the upload; with 65 x 65 =
        // 4225 entries to send, SetCorrectionTables would otherwise block its caller.
        QMutexLocker lock(&tableMutex);
        x = tableX;
        y = tableY;
    }
    // The loop indexes `y` with the positions of `x`, so tables of unequal length are not used and
    // the null table goes out instead.
    if (!x.empty() && x.size() == y.size()) {
        LinkDebug(QStringLiteral("Sending correction table"));
        SendAndRead(JczPacket::kBeginCorrectionTable, 1);
        // Entries are written without reading a reply for each. The last word is 0 for the first
        // entry and 1 for the rest, and a link error ends the loop early.
        for (size_t i = 0; i < x.size() && !linkError.load(); ++i)
            SendCommand(JczPacket::kCorrectionEntry, x[i], y[i], i == 0 ? 0 : 1);
    } else {
        LinkDebug(QStringLiteral("Sending null correction table"));
        SendAndRead(JczPacket::kBeginCorrectionTable, 0);
    }
    SendAndRead(JczPacket::kEndCorrectionTable);
    if (tablesSentHook)
        tablesSentHook();
    // The exchange empties the slot only if it holds the parameter command, so an upload during
    // start-up leaves any other command pending. The done flag is set once the table is out,
    // before the remaining parameters follow.
    int expected = kSendParameters;
    if (pendingCommand.compare_exchange_strong(expected, kNoCommand))
        done.store(true);
}

void Protocol_JCZFiber_Thread::MoveToRest()
{
    // Rest coordinates are signed around the field centre. After the shift by 0x8000 they lie in
    // 1..0xFFFF, with 0 at 0x8000; without the limit a large value would not fit the 16-bit
    // coordinate.
    const int x = std::clamp(settings.restX.load(), -32767, 32767);
    const int y = std::clamp(settings.restY.load(), -32767, 32767);
    SendAndRead(JczPacket::kMoveGalvos, uint32_t(x + 0x8000), uint32_t(y + 0x8000));
    KeepGalvoPosition(uint32_t(x + 0x8000), uint32_t(y + 0x8000));
}
