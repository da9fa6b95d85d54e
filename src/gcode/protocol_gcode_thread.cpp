#include "gcode/protocol_gcode_thread.h"

#include "connections/connection.h"
#include "connections/connection_serial.h"
#include "foundation/appstate.h"
#include "gcode/protocol_gcode_base.h"
#include "gcode/protocolmsgcallback.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace {

constexpr int kLongCommand = 1024;   // written in pieces, with progress
constexpr int kCommandPiece = 256;
constexpr int kStatusQueryResendMs = 200;

} // namespace

Protocol_GCode_Thread::Protocol_GCode_Thread(Protocol_GCode_Base* ownerProtocol) : owner(ownerProtocol) {}

Protocol_GCode_Thread::~Protocol_GCode_Thread() = default;

QString Protocol_GCode_Thread::Tr(const char* text)
{
    return QCoreApplication::translate("gcode_thread", text);
}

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
    QMutexLocker lock(&realtimeMutex);
    realtimeQueue.append(byte);
}

QByteArray Protocol_GCode_Thread::TakeCapture()
{
    QMutexLocker lock(&replyMutex);
    QByteArray taken;
    taken.swap(captureBuffer);
    return taken;
}

QMap<int, float> Protocol_GCode_Thread::GrblSettings() const
{
    QMutexLocker lock(&replyMutex);
    return grblSettings;
}

bool Protocol_GCode_Thread::WriteAll(const char* data, int length)
{
    int written = 0;
    while (written < length) {
        const int piece = std::min(kCommandPiece, length - written);
        connection->WaitBytesSent(piece);
        const int accepted = connection->Write(data + written, piece);
        if (accepted > 0) {
            written += accepted;
            continue;
        }
        // Half a line must never be followed by the next one: keep offering
        // the rest until the link or the owner gives up.
        if (!connection->IsOpen() || stop.load())
            return false;
        msleep(1);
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

    greeting = QByteArrayLiteral("G0\n");
    if (owner->IsGrbl() && owner->bareLineFeedKeepAlive)
        greeting = QByteArrayLiteral("\n");
    if (owner->IsXTool())
        greeting = QByteArrayLiteral("M116\n");

    Report(Tr("Waiting for connection..."), 0);
    LogState("starting");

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
        }
    }
    busy = false;
    deviceWorking = false;
}

void Protocol_GCode_Thread::StateWaitingForPort()
{
    if (connection->IsOpen()) {
        state = Connecting;
        msleep(100);
        connectStep = 0;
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
            Report(Tr("Port failed to open - already in use?"), 0);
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
    msleep(50);
    ReadReplies();
    msleep(200);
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
    if (owner->TakeRequest(request, stream)) {
        // A stop that arrived for an earlier command belongs to it, not here.
        abortRequested = false;
        if (stream)
            RunStream(request);
        else
            SendPendingCommand(request);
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
    if (owner->homeOnStartup) {
        busy = true;
        Report(Tr("Homing"), 0);
        const QByteArray home = owner->GetHomeCommand();
        if (WriteAll(home))
            Echo(home);
        state = WaitingForReply;
        LogState("Waiting for response...");
    }
    connectStep = 2;
}

void Protocol_GCode_Thread::RunStream(const QByteArray& job)
{
    Report(Tr("Starting stream"), 0);
    state = Streaming;
    const bool synchronous = owner->synchronousTransfer;
    {
        QMutexLocker lock(&realtimeMutex);
        realtimeQueue.clear();
    }
    if (!synchronous) {
        LogState("Got stream - sending asynchronous");
        StreamBuffered(job);
    } else {
        LogState("Got stream - sending synchronous");
        StreamSynchronous(job);
    }
    if (abortRequested.load())
        AbortSequence();
    else if (state.load() == Streaming)
        state = Idle;
    halted = false;
}

void Protocol_GCode_Thread::AbortSequence()
{
    abortRequested = false;
    owner->isStream = false;
    busy = true;
    LogState("User abort");
    msleep(200);
    const QByteArray abort = owner->GetAbortCommand();
    if (!abort.isEmpty())
        SendPendingCommand(abort);
    busy = true;   // a reset completes at once; the laser-off command still follows
    msleep(200);
    const QByteArray laserOff = owner->GetLaserCommand(false, true);
    if (!laserOff.isEmpty())
        SendPendingCommand(laserOff);
    else
        busy = false;
    state = laserOff.isEmpty() ? Idle : WaitingForReply;
}

void Protocol_GCode_Thread::SendPendingCommand(const QByteArray& request)
{
    busy = true;
    statusQueryPending = false;
    command = request;
    if (command.isEmpty()) {
        owner->MarkDone();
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
                if (!connection->IsOpen() || stop.load())
                    return;
                msleep(1);
            }
        }
    } else {
        if (!WriteAll(command))
            return;
        Echo(command);
        if (command.size() == 1 && command[0] == '\x18') {
            // A soft reset is acted on at once and never answered.
            owner->MarkDone();
            busy = false;
            return;
        }
        if (command.size() == 2 && command[0] == '?') {
            statusQueryPending = true;
            statusQueryTimer.start();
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
        msleep(5);
        if (statusQueryPending && statusQueryTimer.elapsed() > kStatusQueryResendMs)
            SendPendingCommand(command);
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

    const bool completes = line.startsWith("ok") || line.startsWith("er") || line.startsWith("AL")
        || (xTool.load() && line.size() >= 2 && line[0] == 'M' && line[1] >= '0' && line[1] <= '9')
        || (line.startsWith("Grbl ") && line.endsWith("['$' for help]"));
    if (completes) {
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
