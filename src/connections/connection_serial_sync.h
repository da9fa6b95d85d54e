#pragma once

#include "connections/connection_serial.h"

class QSerialPort;

// Serial transport used directly in the caller's thread, for protocols that
// do their own timed request and reply exchanges. One thread at a time.
class Connection_Serial_Sync : public Connection_Serial
{
    Q_OBJECT
public:
    Connection_Serial_Sync();
    ~Connection_Serial_Sync() override;

    bool IsOpen() const override { return connected; }
    bool OpenAndWait(int timeoutMs) override;
    void Open() override;
    void Close() override;
    void CloseGracefully() override;
    void Reconnect() override;
    int Write(const char* data, int length) override;
    void WaitBytesSent(int) override {}
    void ClearInput() override;
    void WaitForPendingWrites(int timeoutMs) override;
    bool Read(QByteArray& buffer) override;
    bool ReadLine(QByteArray& line) override;
    void Shutdown() override;
    bool ReadLineWait(QByteArray& line, int timeoutMs) override;

private:
    // Logs and answers false on a port error other than a timeout.
    bool CheckReadError();
    bool ByteAvailable(int waitMs);

    bool connected = false;
    std::unique_ptr<QSerialPort> port;
    std::unique_ptr<SerialPortEntry> portInfo;
};
