#pragma once

#include <QString>
#include <QStringList>

class InstanceLock;

// What the command line asks of start-up. `arguments` include the program
// name first, as QCoreApplication::arguments() gives them.
struct StartupArguments {
    bool debugLog = false;        // "-d" anywhere
    bool forceNew = false;        // "--forcenew" anywhere
    bool handOverRefused = false; // no argument, or the first is "-l", "-p" or "-d"
    // The project to open: the last argument left after dropping "-l", "-p",
    // "-d", "--forcenew", "--prefsdir" with its folder and "--restore" with
    // its file; empty when none. As given (relative paths stay relative).
    QString project;
    // "--restore" and the restore file that follows it: a copy started by
    // another one to bring back the work of a copy that ended without
    // closing its project.
    QString restoreRecord;

    static StartupArguments Parse(const QStringList& arguments);
};

// The text a second copy sends to the running one: "LOADFILE:" and the
// absolute path of the project, in UTF-8.
QByteArray HandOverPayload(const QString& project);

// How a hand-over attempt ended.
enum class HandOverResult {
    NotTried,   // refused by the arguments, or nothing to hand over
    NoCopy,     // no running copy of this user
    Accepted,   // the running copy answered "OK"
    Busy,       // it answered "!" (a tool dialog is open)
    NoAnswer,   // no connection or no answer within the time limit
};

// Hands the project to the running copy through its local socket and waits
// up to `timeoutMs` for the answer. Only "OK" counts as handed over.
// `sent` receives the payload when one was sent.
HandOverResult HandOverToRunningInstance(const StartupArguments& args, const InstanceLock& lock,
                                         int timeoutMs = 1000, QByteArray* sent = nullptr);

// The start-up decision of a copy: whether it ends at once after a
// hand-over, and its first-instance flag.
struct StartupDecision {
    bool exitNow = false;
    int exitCode = 0;
    bool firstInstance = true;
    HandOverResult handOver = HandOverResult::NotTried;
    QByteArray sent;
};

// The command port this copy listens on: "KX_COMMAND_PORT" when it holds a
// number from 0 to 65535 (0: no command port), else `defaultPort`. Lets a
// second copy, such as one a test starts beside the user's, keep off the
// port the user's copy holds. `error` receives why a set value was ignored.
quint16 CommandPortFromEnvironment(quint16 defaultPort, QString* error = nullptr);

// The Ruida UDP ports, this computer's and the controller's, from
// "KX_RUIDA_UDP_PORTS" ("LOCAL:DEVICE", each 1 to 65535) into `local` and
// `device`; left as they are when it is unset, and, with the reason in
// `error`, when it does not hold two such numbers.
void RuidaUdpPortsFromEnvironment(quint16& local, quint16& device, QString* error = nullptr);

StartupDecision DecideStartup(const StartupArguments& args, bool reuseSingleInstance, const InstanceLock& lock,
                              int timeoutMs = 1000);
