#include "gcode/protocol_gcode_thread.h"

#include "connections/connection.h"
#include "connections/connection_serial.h"
#include "foundation/appstate.h"
#include "gcode/grblbuildoptions.h"
#include "gcode/protocol_gcode_base.h"
#include "controller/protocolmsgcallback.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cctype>

namespace {

constexpr int kLongCommand = 1024;   // written in pieces, with progress
constexpr int kCommandPiece = 256;
constexpr int kStatusQueryResendMs = 200;
constexpr int kAbortWriteGiveUpMs = 1000; // a stop's own writes on a link that takes nothing
constexpr qint64 kGreetingRepeatMs = 250;  // a greeting without an answer goes out again

} // namespace

Protocol_GCode_Thread::Protocol_GCode_Thread(Protocol_GCode_Base* ownerProtocol) : owner(ownerProtocol) {}

Protocol_GCode_Thread::~Protocol_GCode_Thread() = default;

QString Protocol_GCode_Thread::Tr(const char* text)
{
    return QCoreApplication::translate("gcode_thread", text);
}

QString Protocol_GCode_Thread::ConnectionLostText() { return Tr("Connection lost"); }

void Protocol_GCode_Thread::Report(const QString& text, int code) const
{
    if (ProtocolMsgCallback* callback = owner->GetMsgCallback())
        callback->OnProtocolMessage(text, code);
}

void Protocol_GCode_Thread::LogState(const char* text) const
{
    if (AppState::DebugLogging.load(std::memory_order_relaxed))
        qDebug().nospace() << text << " busy: " << busy.load() << " state: " << state.load();
}

void Protocol_GCode_Thread::Echo(const QByteArray& bytes) const
{
    if (echo)
        Report(QString::fromLatin1(bytes).trimmed(), 0);
}

void Protocol_GCode_Thread::QueueRealtimeByte(char byte)
{
    {
        QMutexLocker lock(&realtimeMutex);
        realtimeQueue.append(byte);
    }
    realtimeQueued.store(true);
    Wake();
}

QByteArray Protocol_GCode_Thread::TakeCapture()
{
    QMutexLocker lock(&replyMutex);
    QByteArray taken;
    taken.swap(captureBuffer);
    return taken;
}

void Protocol_GCode_Thread::BeginCapture()
{
    {
        QMutexLocker lock(&replyMutex);
        captureBuffer.clear();
        captureOverflowed = false;
    }
    captureFlag = true;
}

QMap<int, float> Protocol_GCode_Thread::GrblSettings() const
{
    QMutexLocker lock(&replyMutex);
    return grblSettings;
}

bool Protocol_GCode_Thread::WriteAll(const char* data, int length, int giveUpMs)
{
    int written = 0;
    QElapsedTimer quiet;
    quiet.start();
    while (written < length) {
        // A stalled link (flow control held) must not keep a Stop or a halt
        // from being acted on.
        if (stop.load() || abortRequested.load() || halted.load() || !connection->IsOpen())
            return false;
        const int accepted = connection->Write(data + written, std::min(kCommandPiece, length - written));
        if (accepted > 0) {
            written += accepted;
            quiet.restart();
            continue;
        }
        // Half a line must never be followed by the next one: keep offering
        // the rest until the link, the owner or the user gives up.
        if (giveUpMs >= 0 && quiet.elapsed() >= giveUpMs)
            return false;
        WaitForEvent(2);
    }
    return true;
}

void Protocol_GCode_Thread::run()
{
    connected = false;
    portFailureReported = false;
    progress = 1.0f;
    targetBufferSize = owner->TargetBufferSize;
    clusterSize = 8;
    connection = owner->GetConnection();
    elapsed = -1.0f;
    remaining = -1.0f;
    estimate = 0;
    identified = false;
    answered = false;
    statusQueryPending = false;
    greetingsUnanswered = 0;

    greeting = QByteArrayLiteral("G0\n");
    if (owner->IsGrbl() && owner->bareLineFeedKeepAlive)
        greeting = QByteArrayLiteral("\n");
    if (owner->IsXTool())
        greeting = QByteArrayLiteral("M116\n");

    Report(Tr("Waiting for connection..."), 0);
    LogState("starting");
    if (connection)
        connection->SetReceiveWake(&wake);

    while (!stop.load() && connection) {
        echo = owner->consoleEcho.load();
        switch (state.load()) {
        case WaitingForPort:
            StateWaitingForPort();
            break;
        case Connecting:
            StateConnecting();
            break;
        case Idle:
            StateIdle();
            break;
        case WaitingForReply:
            // A stop while a single command waits for its reply acts now
            // rather than lingering until some later stream.
            if (abortRequested.load())
                AbortSequence();
            else if (giveUpCommand.exchange(false))
                GiveUpCommand();
            else
                ReadReplies();
            break;
        default:
            state = Idle;
            break;
        }

        if (!connection->IsOpen() && state.load() != WaitingForPort) {
            state = WaitingForPort;
            connected = false;
            busy = false;
            deviceWorking = false;
            msleep(20);
            LogState("Disconnecting...");
            identified = false;
            answered = false;
            owner->workOffsetKnown = false;
            // Whatever was in the controller's buffer is gone with the link.
            counters = StreamCounters();
            userCommandOut = false;
            greetingsUnanswered = 0;
            connectStepsDone = false;
        }
    }
    if (connection)
        connection->SetReceiveWake(nullptr);
    busy = false;
    deviceWorking = false;
}

void Protocol_GCode_Thread::GiveUpCommand()
{
    if (!busy.load() || state.load() != WaitingForReply)
        return;
    LogState("no answer: command given up");
    userCommandOut = false;
    statusQueryPending = false;
    owner->result = false;
    owner->MarkDone();
    busy = false;
    state = Idle;
    Report(Tr("The controller did not answer; the command was given up"), -1);
}

void Protocol_GCode_Thread::StateWaitingForPort()
{
    if (connection->IsOpen()) {
        state = Connecting;
        msleep(100);
        connectStep = 0;
        connectStepsDone = false;
        LogState("Attempting to connect");
        identified = false;
        answered = false;
        xTool = owner->IsXTool();
        return;
    }
    msleep(20);
    if (connection->GetTypeKey() == 0 && !portFailureReported) {
        auto* serial = qobject_cast<Connection_Serial*>(connection);
        if (serial && serial->PortOpenFailed()) {
            // The reason, where the connection knows it, tells the user what
            // to do (join the port's group, close the other program).
            const QString reason = serial->PortOpenError();
            Report(reason.isEmpty() ? Tr("Port failed to open - already in use?") : reason, reason.isEmpty() ? 0 : -1);
            portFailureReported = true;
        }
    }
}

void Protocol_GCode_Thread::StateConnecting()
{
    if (busy.load()) {
        LogState("Waiting for not busy...");
        msleep(20);
        return;
    }
    LogState("Connecting...");
    connected = true;
    if (answered.load()) {
        state = Idle;
        portFailureReported = false;
        return;
    }
    if (!WriteAll(greeting))
        return;
    Echo(greeting);
    ++greetingsUnanswered;
    // The answer is taken the moment it comes; the greeting goes out again
    // only when none came within the repeat interval. A greeting repeated
    // because its answer was merely late is answered twice: see
    // TakeGreetingAnswer.
    const qint64 sentMs = owner->steadyMs();
    QByteArray line;
    while (!answered.load() && state.load() == Connecting && !stop.load() && connection->IsOpen()) {
        if (connection->ReadLine(line)) {
            InterpretIdleReply(line);
            continue;
        }
        const qint64 left = kGreetingRepeatMs - (owner->steadyMs() - sentMs);
        if (left <= 0)
            break;
        WaitForEvent(static_cast<int>(left));
    }
    // Only the GRBL family tells the answers apart (the build information
    // asked next opens with "["); elsewhere late answers are not looked for.
    if (answered.load() && (!owner->IsGrbl() || xTool.load()))
        greetingsUnanswered = 0;
}

bool Protocol_GCode_Thread::TakeGreetingAnswer(const QByteArray& line)
{
    if (greetingsUnanswered <= 0)
        return false;
    // The build information, an alarm message or a restart: whatever
    // greeting had no answer by now never gets one.
    if (line.startsWith('[') || IsStartupLine(line)) {
        greetingsUnanswered = 0;
        return false;
    }
    if (line != "ok" && !line.startsWith("error:"))
        return false;
    if (state.load() == Connecting) {
        --greetingsUnanswered; // completes the connect as usual
        return false;
    }
    if (line != "ok" && line != "error:9")
        return false;
    --greetingsUnanswered;
    LogState("late answer to a repeated greeting");
    return true;
}

void Protocol_GCode_Thread::StateIdle()
{
    if (connectStep < 2) {
        // The user's request waits until the controller is identified and
        // homed; the thread's own commands never touch the hand-over record.
        if (busy.load())
            ReadReplies();
        else
            AfterConnectStep();
        return;
    }
    QByteArray request;
    bool stream = false;
    bool synchronous = false;
    if (owner->TakeRequest(request, stream, synchronous)) {
        // A stop that arrived for an earlier command belongs to it, not here.
        abortRequested = false;
        busy = true;
        // Lines of a halted job still in the controller are answered first:
        // the new request starts with the controller's buffer its own, and
        // no late answer is taken for one of its lines.
        if (!counters.inFlight.empty() && !SettleLateReplies()) {
            if (abortRequested.load()) {
                if (stream)
                    Report(Tr("Job halted"), 2);
                owner->result = false;
                AbortSequence();
                return;
            }
            owner->result = false;
            owner->MarkDone();
            busy = false;
            return;
        }
        if (stream)
            RunStream(request, synchronous);
        else
            SendPendingCommand(request, true);
        return;
    }
    ReadReplies();
}

void Protocol_GCode_Thread::AfterConnectStep()
{
    if (connectStep == 0) {
        if (owner->IsGrbl()) {
            LogState("issuing buffer check");
            SendPendingCommand(QByteArrayLiteral("$I\n"));
        } else if (owner->IsXTool()) {
            LogState("issuing IP check");
            SendPendingCommand(QByteArrayLiteral("M2002\nM100\n"));
            xTool = true;
        }
        connectStep = 1;
        return;
    }
    owner->OnConnected();
    // Without a home text (a custom device whose home block is empty or
    // does not compile) nothing is sent, so no answer will come: waiting for
    // one would keep the machine busy for good.
    const QByteArray home = owner->homeOnStartup.load() ? owner->GetHomeCommand() : QByteArray();
    if (!home.isEmpty()) {
        busy = true;
        Report(Tr("Homing"), 0);
        if (WriteAll(home))
            Echo(home);
        state = WaitingForReply;
        LogState("Waiting for response...");
    } else if (owner->homeOnStartup.load()) {
        LogState("No home command: not homing");
    }
    connectStep = 2;
    connectStepsDone = true;
}

void Protocol_GCode_Thread::RunStream(const QByteArray& job, bool synchronous)
{
    Report(owner->takenIsFrame.load() ? Tr("Starting frame") : Tr("Starting stream"), 0);
    state = Streaming;
    {
        QMutexLocker lock(&realtimeMutex);
        realtimeQueue.clear();
    }
    grblWire = owner->IsGrbl();
    if (!synchronous) {
        LogState("Got stream - sending asynchronous");
        StreamBuffered(job);
    } else {
        LogState("Got stream - sending synchronous");
        StreamSynchronous(job);
    }
    halted = false;
    if (abortRequested.load())
        AbortSequence();
    else if (state.load() == Streaming)
        state = Idle;
}

bool Protocol_GCode_Thread::IsStartupLine(const QByteArray& line)
{
    return line.startsWith("Grbl ") && line.endsWith("['$' for help]");
}

bool Protocol_GCode_Thread::TakeLateReply(const QByteArray& line)
{
    if (counters.inFlight.empty() || !(line.startsWith("ok") || line.startsWith("error")))
        return false;
    ProcessReply(line, false);
    counters.bytesInFlight -= counters.inFlight.front().cost;
    counters.inFlight.pop_front();
    if (counters.inFlight.empty())
        counters.bytesInFlight = 0;
    LogState("late answer of a halted job");
    return true;
}

bool Protocol_GCode_Thread::SettleLateReplies()
{
    LogState("waiting for the answers of a halted job");
    QElapsedTimer quiet;
    quiet.start();
    QByteArray line;
    while (!counters.inFlight.empty()) {
        if (stop.load() || abortRequested.load())
            return false;
        if (!connection->IsOpen()) {
            counters = StreamCounters();
            return false;
        }
        bool any = false;
        while (connection->ReadLine(line)) {
            while (!line.isEmpty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.chop(1);
            if (line.isEmpty())
                continue;
            any = true;
            if (TakeLateReply(line))
                continue;
            if (IsStartupLine(line)) {
                // The controller restarted: its buffer, and the lines, are gone.
                counters = StreamCounters();
                ProcessReply(line, false);
                return ResetAndWaitForStartup();
            }
            ProcessReply(line, false);
        }
        if (any) {
            quiet.restart();
            continue;
        }
        if (quiet.elapsed() >= lateReplyWaitMs.load()) {
            qWarning("%d bytes of a halted job were not answered within %d ms; resetting the controller",
                     counters.bytesInFlight, lateReplyWaitMs.load());
            if (!owner->IsGrbl()) {
                counters = StreamCounters();
                return true;
            }
            return ResetAndWaitForStartup();
        }
        WaitForEvent(20);
    }
    return true;
}

bool Protocol_GCode_Thread::ResetAndWaitForStartup()
{
    LogState("issuing reset");
    const QByteArray reset(1, '\x18');
    const bool written = WriteAll(reset, kAbortWriteGiveUpMs);
    // Whatever the controller held is dropped by the reset, or lost with it.
    counters = StreamCounters();
    if (!written) {
        Report(Tr("The controller did not take the reset: the connection takes no data"), 2);
        return false;
    }
    Echo(reset);
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    bool started = false;
    // A reset in motion is answered with an alarm, then the controller
    // re-initialises and prints its start-up line; nothing sent before that
    // line is kept.
    while (!started) {
        if (clock.elapsed() >= startupWaitMs.load() && !stop.load() && connection->IsOpen()) {
            qWarning("No start-up line within %d ms after the reset", startupWaitMs.load());
            return false;
        }
        const ReplyWait got = NextReply(line, 20);
        if (got == ReplyWait::Ended)
            return false;
        if (got == ReplyWait::Line)
            started = IsStartupLine(line);
    }
    answered = true;

    // In an alarm the start-up line is followed at once by the lock message;
    // "$X" is the only unlock, and no G-code goes out before it is answered.
    clock.restart();
    while (clock.elapsed() < 150) {
        const ReplyWait got = NextReply(line, 10);
        if (got == ReplyWait::Ended)
            return false;
        if (got == ReplyWait::None)
            continue;
        if (line != "[MSG:'$H'|'$X' to unlock]" && line != "['$H'|'$X' to unlock]")
            continue;
        LogState("issuing unlock");
        const QByteArray unlock = QByteArrayLiteral("$X\n");
        if (!WriteAll(unlock, 1000))
            return false;
        Echo(unlock);
        clock.restart();
        while (clock.elapsed() < 2000) {
            const ReplyWait answer = NextReply(line, 20);
            if (answer == ReplyWait::Ended)
                return false;
            if (answer == ReplyWait::None)
                continue;
            if (line.startsWith("ok"))
                return true;
            if (line.startsWith("er") || line.startsWith("AL"))
                return false;
        }
        return false;
    }
    return true;
}

Protocol_GCode_Thread::ReplyWait Protocol_GCode_Thread::NextReply(QByteArray& line, int waitMs)
{
    if (stop.load() || !connection->IsOpen())
        return ReplyWait::Ended;
    if (!connection->ReadLine(line)) {
        WaitForEvent(waitMs);
        return ReplyWait::None;
    }
    while (!line.isEmpty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.chop(1);
    if (line.isEmpty())
        return ReplyWait::None;
    ProcessReply(line, false);
    return ReplyWait::Line;
}

void Protocol_GCode_Thread::AbortSequence()
{
    abortRequested = false;
    owner->isStream = false;
    busy = true;
    LogState("User abort");
    if (!connection->IsOpen()) {
        // Nothing is queued for a lost link: it would reach the machine
        // whenever it comes back.
        owner->MarkDone();
        busy = false;
        return;
    }
    msleep(200);
    const QByteArray abort = owner->GetAbortCommand();
    if (abort.size() == 1 && abort[0] == '\x18' && owner->IsGrbl()) {
        // The reset stops the motion and turns the laser off; G-code sent
        // before the controller is back (and unlocked) would only be refused.
        if (ResetAndWaitForStartup()) {
            owner->MarkDone();
            busy = false;
            state = Idle;
            return;
        }
        busy = true;
    } else if (!abort.isEmpty()) {
        commandGiveUpMs = kAbortWriteGiveUpMs;
        SendPendingCommand(abort);
        commandGiveUpMs = -1;
        busy = true; // a reset completes at once; the laser-off command still follows
    }
    msleep(200);
    // Lines still in the controller's buffer are answered before the
    // laser-off command goes in behind them.
    if (!counters.inFlight.empty())
        SettleLateReplies();
    busy = true;
    const QByteArray laserOff = owner->GetLaserCommand(false, true);
    if (!laserOff.isEmpty() && connection->IsOpen()) {
        // A link that takes nothing (flow control held) must not hold the
        // thread busy for ever after a Stop.
        commandGiveUpMs = kAbortWriteGiveUpMs;
        SendPendingCommand(laserOff);
        commandGiveUpMs = -1;
    } else {
        owner->MarkDone();
        busy = false;
    }
    state = busy.load() ? WaitingForReply : Idle;
}

void Protocol_GCode_Thread::SendPendingCommand(const QByteArray& request, bool user)
{
    busy = true;
    statusQueryPending = false;
    userCommandOut = user;
    command = request;
    if (command.isEmpty()) {
        owner->MarkDone();
        userCommandOut = false;
        busy = false;
        return;
    }
    if (command.size() >= kLongCommand) {
        int written = 0;
        const int total = command.size();
        while (written < total) {
            const int piece = std::min(kCommandPiece, total - written);
            connection->WaitBytesSent(piece);
            const int accepted = connection->Write(command.constData() + written, piece);
            Echo(command.mid(written, piece));
            written += std::max(accepted, 0);
            progress = 1.0f - float(total - written) / float(total);
            if (accepted <= 0) {
                if (!connection->IsOpen() || stop.load() || abortRequested.load())
                    return;
                WaitForEvent(2);
            }
        }
    } else {
        if (!WriteAll(command, commandGiveUpMs)) {
            // Not (all) written: nothing will answer it.
            if (commandGiveUpMs >= 0) {
                owner->MarkDone();
                userCommandOut = false;
                busy = false;
            }
            return;
        }
        Echo(command);
        if (command.size() == 1 && command[0] == '\x18') {
            // A soft reset is acted on at once and never answered.
            owner->MarkDone();
            userCommandOut = false;
            busy = false;
            return;
        }
        if ((command.size() == 2 || IsRealtimeQuery(command)) && command[0] == '?') {
            statusQueryPending = true;
            statusQuerySentMs = owner->steadyMs();
        }
    }
    progress = 1.0f;
    state = WaitingForReply;
    LogState("Waiting for response...");
}

void Protocol_GCode_Thread::ReadReplies()
{
    QByteArray line;
    if (!connection->ReadLine(line)) {
        WaitForEvent(5);
        // Sent again for whoever sent it: the user's query stays the user's,
        // so that its answer still decides the result.
        if (statusQueryPending && owner->steadyMs() - statusQuerySentMs > kStatusQueryResendMs)
            SendPendingCommand(command, userCommandOut);
        return;
    }
    do {
        InterpretIdleReply(line);
    } while (!stop.load() && connection->ReadLine(line));
}

void Protocol_GCode_Thread::InterpretIdleReply(const QByteArray& received)
{
    QByteArray line = received;
    while (!line.isEmpty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.chop(1);
    if (TakeGreetingAnswer(line))
        return;
    if (TakeLateReply(line))
        return;
    if (IsStartupLine(line))
        counters = StreamCounters(); // the controller restarted and dropped its buffer
    ProcessReply(line, true);
    if (line.isEmpty())
        return;

    if (!identified.load()) {
        if (xTool.load() && line.startsWith("M100 ")) {
            QByteArray text = line.mid(5);
            if (text.startsWith('"'))
                text.remove(0, 1);
            if (text.endsWith('"'))
                text.chop(1);
            owner->SetControllerIdentification(QString::fromLatin1(text));
            identified = true;
            if (text.endsWith("S1"))
                SendPendingCommand(QByteArrayLiteral("$I\n"));
        } else if (line.startsWith("Grbl ")) {
            const int bracket = line.indexOf('[');
            owner->SetControllerIdentification(
                QString::fromLatin1(bracket < 0 ? line : line.left(bracket)).trimmed());
            identified = true;
            CheckGrblVersion(line);
        } else if (line.startsWith("Smoothie")) {
            owner->SetControllerIdentification(QStringLiteral("Smoothie"));
            identified = true;
        }
    }

    const ReplyEnd end = EndOfReply(line);
    // The real-time status query is answered by the report alone.
    const bool reportAnswers = line.startsWith('<') && state.load() == WaitingForReply && IsRealtimeQuery(command);
    const bool completes = end != ReplyEnd::None || reportAnswers
        || (xTool.load() && line.size() >= 2 && line[0] == 'M' && line[1] >= '0' && line[1] <= '9')
        || (line.startsWith("Grbl ") && line.endsWith("['$' for help]"));
    if (completes) {
        // Only the answer to the user's own command decides its outcome.
        if (userCommandOut && (end != ReplyEnd::None || reportAnswers))
            owner->result = end == ReplyEnd::Ok || reportAnswers;
        userCommandOut = false;
        owner->MarkDone();
        busy = false;
        answered = true;
        // A stop that met a single command ends with it.
        if (state.load() != Streaming)
            abortRequested = false;
    }
    if (state.load() != Connecting)
        state = Idle;

    if (line == "[MSG:'$H'|'$X' to unlock]" || line == "['$H'|'$X' to unlock]" || line == "ALARM:Abort during cycle"
        || line == "ALARM: Abort during cycle") {
        LogState("issuing unlock");
        SendPendingCommand(QByteArrayLiteral("$X\n"));
    } else if (line.startsWith("[OPT:")) {
        // The planner depth first: whoever waits for the buffer size below
        // finds the depth already taken.
        int blocks = 0;
        switch (GrblBuildOptions::ReadPlannerBlocks(line, blocks)) {
        case GrblBuildOptions::Field::Read:
            owner->reportedPlannerBlocks = blocks;
            break;
        case GrblBuildOptions::Field::Garbled:
            Report(Tr("Planner depth not understood, keeping %1 blocks: %2")
                       .arg(owner->GetPlannerBlocks())
                       .arg(QString::fromLatin1(line.left(80))),
                   0);
            break;
        case GrblBuildOptions::Field::Absent:
            break;
        }
        const int first = line.indexOf(',');
        const int second = first < 0 ? -1 : line.indexOf(',', first + 1);
        if (second >= 0 && second + 1 < line.size()) {
            int value = 0;
            for (int i = second + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                value = std::min(value * 10 + (line[i] - '0'), 1 << 20);
            targetBufferSize = value;
            Report(QStringLiteral("Target buffer size found"), 0);
        }
    } else if (line.startsWith("[CLUSTER:")) {
        int value = 0;
        bool any = false;
        for (int i = 9; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            value = std::min(value * 10 + (line[i] - '0'), 1000);
            any = true;
        }
        clusterSize = any ? std::clamp(value, 1, 16) : 1;
        Report(QStringLiteral("Cluster size found"), 0);
    }
}

bool Protocol_GCode_Thread::GrblVersionSupportsM4(const QByteArray& version)
{
    auto at = [&version](int i) { return i < version.size() ? version[i] : '\0'; };
    if (version.startsWith("1.")) {
        const char third = at(2);
        const char fourth = at(3);
        return third > '1' || (third == '1' && fourth >= 'f') || (third >= '1' && fourth == '.');
    }
    return at(0) > '1';
}

void Protocol_GCode_Thread::CheckGrblVersion(const QByteArray& line)
{
    if (GrblVersionSupportsM4(line.mid(5)) || owner->laserMode != 1)
        return;
    Report(QStringLiteral("Your Grbl may not support Variable Power mode (M4)"), 2);
    Report(QStringLiteral("If your laser does not turn off between cuts,"), 2);
    Report(QStringLiteral("switch to the GRBL-M3 device"), 2);
}
