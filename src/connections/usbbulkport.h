#pragma once

#include <QByteArray>

#include <vector>

// The calls a raw USB connection makes to reach its device, so that device
// selection and transfers can be checked without hardware. Codes are
// libusb's: 0 or more is success, a negative value an error.
class UsbBulkPort
{
public:
    struct Device
    {
        quint16 vendorId = 0;
        quint16 productId = 0;
        int busAddress = 0;
    };

    virtual ~UsbBulkPort();

    // Whether the USB library could be started for this port.
    virtual bool Ready() const = 0;
    // The attached devices whose descriptor could be read, in list order;
    // a negative code when the list is unavailable.
    virtual int ListDevices(std::vector<Device>& out) = 0;
    // The serial-number text of the device at that list position (opened
    // briefly); empty when it cannot be read.
    virtual QByteArray SerialNumber(int index) = 0;
    // Opens the device at that position of the last list; a code.
    virtual int Open(int index) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool KernelDriverActive() = 0;
    virtual int DetachKernelDriver() = 0;
    virtual int ClaimInterface() = 0;
    // Releases interface 0 and closes the device.
    virtual void Close() = 0;
    // One bulk transfer; `transferred` gets the bytes moved. A code.
    virtual int BulkTransfer(quint8 endpoint, char* data, int length, int& transferred, int timeoutMs) = 0;
    virtual int ControlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index, char* data,
                                quint16 length, int timeoutMs) = 0;
};
