#pragma once

#include "connections/connection.h"

#include <memory>
#include <vector>

class FtdiPort;

// Reads and writes the byte queue of an FTDI USB chip in packet mode, in the
// caller's thread. The chip is chosen by a filter entry with both its ids,
// or by its serial number; opening is one attempt.
class Connection_CDM : public Connection
{
    Q_OBJECT
public:
    static constexpr int ReadPiece = 4096;

    // The port is libftdi's unless a test hands in its own.
    explicit Connection_CDM(std::unique_ptr<FtdiPort> port = nullptr);
    ~Connection_CDM() override;

    // Closes, then takes "productId:vendorId" pairs, or an FTDI serial number.
    void SetDeviceFilter(const QString& text) override;

    int GetTypeKey() const override;
    bool IsDevicePresent() override;
    bool IsOpen() const override;
    bool OpenAndWait(int timeoutMs) override;
    void Open() override;
    void Close() override;
    int Write(const char* data, int length) override;
    bool Read(QByteArray& buffer) override;
    bool ReadLine(QByteArray& line) override;

    const std::vector<quint32>& FilterList() const { return filterList; }
    QString DeviceName() const { return deviceName; }

private:
    // The list position of the device to use, or -1; `trace` writes the
    // details of every device while tracing.
    int ChooseDevice(bool trace);

    std::unique_ptr<FtdiPort> port;
    std::vector<quint32> filterList;
    QString deviceName;
};
