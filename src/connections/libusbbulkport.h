#pragma once

#include "connections/usbbulkport.h"

struct libusb_device;
struct libusb_device_handle;

// UsbBulkPort on libusb-1.0's default context. libusb is started with the
// first port and shut down with the last one; a failed start is retried
// only after every port is gone.
class LibUsbBulkPort : public UsbBulkPort
{
public:
    LibUsbBulkPort();
    ~LibUsbBulkPort() override;

    bool Ready() const override;
    int ListDevices(std::vector<Device>& out) override;
    QByteArray SerialNumber(int index) override;
    int Open(int index) override;
    bool IsOpen() const override { return handle != nullptr; }
    bool KernelDriverActive() override;
    int DetachKernelDriver() override;
    int ClaimInterface() override;
    void Close() override;
    int BulkTransfer(quint8 endpoint, char* data, int length, int& transferred, int timeoutMs) override;
    int ControlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index, char* data,
                        quint16 length, int timeoutMs) override;

    // Live ports in the process and whether libusb is started (main thread).
    static int LiveCount();
    static bool Initialised();

private:
    void FreeList();

    libusb_device** list = nullptr;
    std::vector<libusb_device*> listed; // the devices of the last list, by position
    libusb_device_handle* handle = nullptr;
    bool claimed = false;
};
