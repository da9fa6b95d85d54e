#pragma once

#include "connections/connection_serial.h"
#include "connections/ringbuffer.h"

#include <atomic>

class SerialThread;

// Serial transport whose port is served by a SerialThread of its own; the
// caller only touches the two rings. The G-code streams use this class.
class Connection_Serial_Async : public Connection_Serial
{
    Q_OBJECT
public:
    static constexpr int ReceiveRingSize = 2048;
    static constexpr int SendRingSize = 8192;

    Connection_Serial_Async();
    ~Connection_Serial_Async() override;

    bool IsOpen() const override;
    bool OpenAndWait(int timeoutMs) override;
    void Open() override;
    void Close() override;
    void CloseGracefully() override;
    void Reconnect() override;
    int Write(const char* data, int length) override;
    void WaitBytesSent(int byteCount) override;
    void ClearInput() override;
    void WaitForPendingWrites(int timeoutMs) override;
    bool Read(QByteArray& buffer) override;
    bool ReadLine(QByteArray& line) override;
    void Shutdown() override;
    bool ReadLineWait(QByteArray& line, int timeoutMs) override;
    void SetReceiveWake(WakeEvent* event) override { receiveRing.SetWake(event); }

    // True while a thread runs, whether or not it found its port.
    bool HasThread() const { return thread != nullptr; }
    // True from Reconnect() until the thread has closed the port for the reopen.
    bool IsReconnecting() const;
    const RingBuffer& ReceiveRing() const { return receiveRing; }
    const RingBuffer& SendRing() const { return sendRing; }

private:
    friend class SerialThread;
    void StopThread(bool drain);
    // The rest of Connection::Read / ReadLine without the locking pattern.
    bool TakeLine(QByteArray& line);

    // The rings are declared first so that they outlive the thread.
    RingBuffer receiveRing{ReceiveRingSize};
    RingBuffer sendRing{SendRingSize};
    std::unique_ptr<SerialThread> thread;
    std::atomic<bool> closedWriteReported{false}; // one log line per closed spell
};
