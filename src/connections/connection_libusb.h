#pragma once

#include "connections/connection.h"

#include <memory>
#include <vector>

class UsbBulkPort;

// Claims interface 0 of a USB device and exchanges bulk transfers on two
// fixed endpoints, in the caller's thread. The device is chosen by the
// filter list (vendor and product id pairs) and the selector the user
// picked; opening is one attempt, at once or not at all.
class Connection_LibUSB : public Connection
{
    Q_OBJECT
public:
    static constexpr int WriteChunk = 4096;
    static constexpr int ReadSize = 1024;

    // The port is libusb's unless a test hands in its own.
    explicit Connection_LibUSB(std::unique_ptr<UsbBulkPort> port = nullptr);
    ~Connection_LibUSB() override;

    // Closes, then takes "productId:vendorId" pairs, or a device name.
    void SetDeviceFilter(const QString& text) override;
    // "<position|bus address>" as listed, or a USB serial number.
    void SetDeviceSelection(const QString& text) override;

    int GetTypeKey() const override;
    bool IsDevicePresent() override { return true; }
    bool IsOpen() const override;
    bool OpenAndWait(int timeoutMs) override;
    void Open() override;
    void Close() override;
    // Sends in transfers of at most WriteChunk bytes, stopping at the first
    // that does not go out whole; returns every byte the device took,
    // including the part of that last transfer.
    int Write(const char* data, int length) override;
    bool Read(QByteArray& buffer) override;
    bool ReadLine(QByteArray& line) override;
    // Why the last opening failed (libusb's words), empty after a success.
    QString GetLastError() const override { return lastError; }

    bool ControlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index, char* data,
                         quint16 length);

    const std::vector<quint32>& FilterList() const { return filterList; }
    QString DeviceName() const { return deviceName; }
    quint16 FoundVendorId() const { return foundVendorId; }
    quint16 FoundProductId() const { return foundProductId; }

    quint8 outEndpoint = 0x01;
    quint8 inEndpoint = 0x81;
    int writeTimeoutMs = 3000;
    int readTimeoutMs = 500;

private:
    std::unique_ptr<UsbBulkPort> port;
    std::vector<quint32> filterList;
    QString deviceName;
    QString deviceSelector;
    QString lastError;
    quint16 foundVendorId = 0;
    quint16 foundProductId = 0;
};
