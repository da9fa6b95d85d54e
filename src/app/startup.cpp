/*
 * Turns the command line, two environment variables and the instance lock into start-up decisions.
 * DecideStartup takes arguments already parsed and, when single-instance reuse is on, passes them
 * to HandOverToRunningInstance, which sends the project path over a local socket and waits for a
 * short reply. Only an accepted hand-over tells this copy to exit; after other outcomes it goes on
 * starting. The port functions work apart from this and keep the given ports when a variable is
 * unset or unusable.
 */
#include "app/startup.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>

#include <algorithm>

#include "app/instanceserver.h"
#include "foundation/appstate.h"
#include "platform/instancelock.h"

quint16 CommandPortFromEnvironment(quint16 defaultPort, QString* error)
{
    const QByteArray value = qgetenv("KX_COMMAND_PORT").trimmed();
    if (value.isEmpty())
        return defaultPort;
    bool ok = false;
    const uint port = value.toUInt(&ok);
    // "abc" fails through ok and "70000" through the range test, while "0" passes.
    if (!ok || port > 65535) {
        if (error)
            *error = QStringLiteral("KX_COMMAND_PORT \"%1\" is not a port number; using %2")
                         .arg(QString::fromLocal8Bit(value))
                         .arg(defaultPort);
        return defaultPort;
    }
    return static_cast<quint16>(port);
}

void RuidaUdpPortsFromEnvironment(quint16& local, quint16& device, QString* error)
{
    const QByteArray value = qgetenv("KX_RUIDA_UDP_PORTS").trimmed();
    if (value.isEmpty())
        return;
    const QList<QByteArray> parts = value.split(':');
    bool okLocal = false;
    bool okDevice = false;
    // Without exactly one colon both flags stay false, so "5000" and "1:2:3" are refused; neither
    // port changes unless both are good.
    const uint l = parts.size() == 2 ? parts[0].trimmed().toUInt(&okLocal) : 0;
    const uint d = parts.size() == 2 ? parts[1].trimmed().toUInt(&okDevice) : 0;
    if (!okLocal || !okDevice || l == 0 || d == 0 || l > 65535 || d > 65535) {
        if (error)
            *error = QStringLiteral("KX_RUIDA_UDP_PORTS \"%1\" is not LOCAL:DEVICE port numbers; using %2:%3")
                         .arg(QString::fromLocal8Bit(value))
                         .arg(local)
                         .arg(device);
        return;
    }
    local = static_cast<quint16>(l);
    device = static_cast<quint16>(d);
}

StartupArguments StartupArguments::Parse(const QStringList& arguments)
{
    StartupArguments a;
    const QStringList args = arguments.mid(1);
    // isEmpty() is tested first because first() needs a non-empty list. Only the first position
    // counts: "-d" before the project refuses the hand-over, "-d" after it does not.
    a.handOverRefused = args.isEmpty() || args.first() == QLatin1String("-l") || args.first() == QLatin1String("-p") ||
                        args.first() == QLatin1String("-d");
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-d")) {
            a.debugLog = true;
        } else if (arg == QLatin1String("--forcenew")) {
            a.forceNew = true;
        } else if (arg == QLatin1String("-l") || arg == QLatin1String("-p")) {
            // options without a value
        } else if (arg == QLatin1String("--prefsdir")) {
            ++i; // its folder is not a project
        } else if (arg == QLatin1String("--restore")) {
            // The index moves before the check, so a trailing "--restore" leaves restoreRecord
            // empty and ends the loop.
            if (++i < args.size())
                a.restoreRecord = args[i];
        } else {
            a.project = arg;
        }
    }
    return a;
}

QByteArray HandOverPayload(const QString& project)
{
    // A relative path is resolved here, against this process's working directory, which the
    // running copy need not share.
    return InstanceServer::LoadFilePrefix() + QFileInfo(project).absoluteFilePath().toUtf8();
}

HandOverResult HandOverToRunningInstance(const StartupArguments& args, const InstanceLock& lock, int timeoutMs,
                                         QByteArray* sent)
{
    // Only a project can be handed over; the request travels as one line.
    if (args.handOverRefused || args.project.isEmpty() || args.project.contains(QLatin1Char('\n')))
        return HandOverResult::NotTried;
    if (!lock.OtherCopyRuns())
        return HandOverResult::NoCopy;

    QElapsedTimer clock;
    clock.start();
    // One budget covers connecting, writing and reading: if connecting takes 300 of 1000 ms, 700
    // are left. The clamp at 0 matters because the socket's wait calls take -1 as no time limit.
    auto remaining = [&] { return int(std::max<qint64>(0, timeoutMs - clock.elapsed())); };

    QLocalSocket socket;
    socket.connectToServer(lock.ServerName());
    if (!socket.waitForConnected(remaining())) {
        if (AppState::DebugLogging)
            qDebug() << "Hand-over: no connection to the running copy:" << socket.errorString();
        return HandOverResult::NoAnswer;
    }
    const QByteArray payload = HandOverPayload(args.project);
    if (sent)
        *sent = payload;
    socket.write(payload + '\n');
    if (!socket.waitForBytesWritten(remaining()))
        return HandOverResult::NoAnswer;
    QByteArray reply;
    // The reply may come in pieces, "O" and then "K", so reading goes on until it matches an
    // answer, grows past two bytes or the time runs out.
    while (remaining() > 0 && reply != "OK" && reply != "!") {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(remaining()))
            break;
        reply += socket.readAll();
        if (reply.size() > 2)
            break;
    }
    if (reply == "OK")
        return HandOverResult::Accepted;
    if (reply == "!")
        return HandOverResult::Busy;
    return HandOverResult::NoAnswer;
}

StartupDecision DecideStartup(const StartupArguments& args, bool reuseSingleInstance, const InstanceLock& lock,
                              int timeoutMs)
{
    StartupDecision d;
    // Returns before the lock is asked, so firstInstance keeps its default of true even if another
    // copy runs.
    if (args.forceNew)
        return d;
    // Set before the reuse test, so the flag also holds when no hand-over is tried.
    d.firstInstance = !lock.OtherCopyRuns();
    if (!reuseSingleInstance)
        return d;
    d.handOver = HandOverToRunningInstance(args, lock, timeoutMs, &d.sent);
    if (d.handOver == HandOverResult::Accepted) {
        d.exitNow = true;
        d.exitCode = 0;
    }
    return d;
}
