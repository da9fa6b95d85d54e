#pragma once

#include "connections/serialportlist.h"
#include "connections/wakeevent.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class Connection_Serial_Async;
class QSerialPort;
class RingBuffer;

// Owns the port of an asynchronous serial connection and moves bytes between
// it and the connection's two rings. It searches for its port every 250 ms
// until one opens, and again after the port is lost. The owner and the thread
// share only the rings and the flags below.
class SerialThread : public QThread
{
    Q_OBJECT
public:
    SerialThread(Connection_Serial_Async* owner, RingBuffer* receiveRing, RingBuffer* sendRing, int writeChunk);
    ~SerialThread() override;

    std::atomic<bool> stop{false};         // end as soon as possible
    std::atomic<bool> drainStop{false};    // send what is queued, then end
    std::atomic<bool> flushRequest{false}; // cleared once the send ring is empty
    std::atomic<bool> resetRequest{false}; // pulse DTR and reopen the port
    std::atomic<bool> clearInputRequest{false}; // flush the port, empty the receive ring
    std::atomic<bool> connected{false};
    std::atomic<bool> gaveUp{false};

    // Makes an idle pass end its wait at once (a flag above changed).
    void Wake() { wake.Set(); }
    // Waits until the thread has cleared `request` (one of the request flags
    // above), has lost its port or has ended, for at most timeoutMs; true
    // when the request was carried out.
    bool WaitForRequestDone(const std::atomic<bool>& request, int timeoutMs);

protected:
    void run() override;

private:
    bool OpenPort();
    int ReadPort();
    void ClosePort();
    // Discards what the port has not sent yet, so that closing it does not
    // wait for a device that takes nothing.
    void DropPendingOutput();
    // The open port stopped working: close it and drop what was queued for
    // it, so that no half job reaches the machine after it comes back.
    void LosePort();
    void WriteChunk(int n);
    bool SleepUnlessStopped(int ms);
    // Clears a request flag and tells whoever waits for it.
    void FinishRequest(std::atomic<bool>& request);
    void NotifyRequestWaiters();
    // Whether the port's device node is still there; asked at most every
    // few tens of milliseconds, not on every pass.
    bool DeviceNodeGone();
    // Waits until the port has something to read (or can take pending
    // output), the send ring gets bytes, Wake() is called, or timeoutMs pass.
    void WaitForActivity(int timeoutMs);
    // Replies were just handed up: a streaming reader answers them with its
    // next line within microseconds, which then leaves at once instead of
    // after this thread's sleep and wake-up. The wake-up is where the
    // milliseconds come from on a busy or virtual machine, and each of
    // them stands between an "ok" and the line that keeps the
    // controller's buffer fed. Looks for at most a tenth of a millisecond,
    // giving the processor away meanwhile; true when the send ring got bytes.
    bool AwaitReaderAnswer();

    Connection_Serial_Async* owner; // not owned
    std::unique_ptr<QSerialPort> port;
    std::unique_ptr<SerialPortEntry> portInfo;
    RingBuffer* receiveRing; // the owner's
    RingBuffer* sendRing;    // the owner's
    int writeChunk;
    std::unique_ptr<char[]> transfer;
    WakeEvent wake; // set by the send ring and by the owner
    std::mutex requestMutex;            // with requestDone
    std::condition_variable requestDone; // a request flag was cleared or the thread ended
    std::atomic<bool> ended{false};
    QElapsedTimer drainClock;    // thread only: since a graceful close began
    QElapsedTimer nodeClock;     // thread only
    qint64 nodeCheckedMs = -1;   // thread only
};
