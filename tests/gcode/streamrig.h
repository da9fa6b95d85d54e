#pragma once

#include "connections/connection_serial_async.h"
#include "connections/serialtestsupport.h"
#include "gcode/protocol_gcode_thread.h"
#include "controller/protocolmsgcallback.h"
#include "support/gcodewire.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <functional>
#include "support/testtime.h"

// Collects protocol messages from any thread.
class MessageLog : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int code) override
    {
        QMutexLocker lock(&mutex);
        messages.append({text, code});
    }
    QList<QPair<QString, int>> All() const
    {
        QMutexLocker lock(&mutex);
        return messages;
    }
    // The index of the first message starting with `text` (and of `code`
    // unless it is 99), or -1.
    int Find(const QString& text, int code = 99, int from = 0) const
    {
        const auto all = All();
        for (int i = from; i < all.size(); ++i) {
            if (all[i].first.startsWith(text) && (code == 99 || all[i].second == code))
                return i;
        }
        return -1;
    }
    bool Has(const QString& text, int code = 99) const { return Find(text, code) >= 0; }
    bool WaitFor(const QString& text, int code = 99, int timeoutMs = 30000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!Has(text, code)) {
            if (timer.elapsed() > TestBound(timeoutMs))
                return false;
            QThread::msleep(2);
        }
        return true;
    }
    void Clear()
    {
        QMutexLocker lock(&mutex);
        messages.clear();
    }
    QString Dump() const
    {
        QStringList lines;
        for (const auto& m : All())
            lines << QStringLiteral("%1 [%2]").arg(m.first).arg(m.second);
        return lines.join(QLatin1Char('\n'));
    }

private:
    mutable QMutex mutex;
    QList<QPair<QString, int>> messages;
};

// Waits on the test's thread (the protocol runs its own); the bound only
// catches a hang.
inline bool Eventually(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > TestBound(timeoutMs))
            return false;
        QThread::msleep(2);
    }
    return true;
}

// A started protocol talking over a pseudo-terminal to a scripted peer.
// Members are declared so that the protocol (and its thread) goes first,
// then the connection, then the peer.
template <class P, class Peer>
struct StreamRig
{
    Peer peer;
    ScopedSerialPorts noSystemPorts;
    MessageLog log;
    Connection_Serial_Async connection;
    P protocol;

    // Opens the peer and starts the protocol; true once it is connected.
    bool Start()
    {
        if (!peer.Open())
            return false;
        connection.SetDeviceFilter(peer.SlavePath());
        connection.SetDTREnabled(true);
        connection.SetTextMode(true);
        protocol.SetMsgCallback(&log);
        protocol.ConfigureConnection(&connection);
        connection.Open();
        if (!protocol.Start())
            return false;
        return Eventually([this] { return protocol.IsConnected(); });
    }
    Protocol_GCode_Thread& Thread() { return *protocol.GetStreamThread(); }
    // Waits until the connect steps are done and a greeting sent twice (when
    // the answer came late) has been answered too, then forgets what the
    // peer saw. The pause gives the thread time to take an answer the
    // connection has read already; that moment is not visible from outside.
    bool Settle()
    {
        if (!Eventually([this] { return Thread().connectStepsDone.load(); }) || !WaitIdle())
            return false;
        QThread::msleep(300);
        peer.Pty().ClearReceived();
        return true;
    }
    // Waits for the stream or command in progress to end.
    bool WaitIdle(int timeoutMs = 30000)
    {
        return Eventually([this] { return !protocol.IsJobRunning() && protocol.done.load(); }, timeoutMs);
    }
};
