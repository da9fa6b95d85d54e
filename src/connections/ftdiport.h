#pragma once

#include <QByteArray>

#include <vector>

// The calls the packet USB connection makes to an FTDI chip, so that device
// choice and transfers can be checked without hardware. Negative results
// are the library's error codes.
class FtdiPort
{
public:
    struct Device
    {
        quint16 vendorId = 0;
        quint16 productId = 0;
        QByteArray serialNumber;
        QByteArray description;
    };

    virtual ~FtdiPort();

    // The attached FTDI devices in list order; negative when the list is
    // unavailable. A device whose strings cannot be read has them empty.
    virtual int ListDevices(std::vector<Device>& out) = 0;
    // Opens the device at that position of the last list.
    virtual bool Open(int index) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Bytes written, or a negative code.
    virtual int Write(const char* data, int length) = 0;
    // What the chip has buffered, at most `max` bytes: 0 when nothing
    // waits, a negative code on failure.
    virtual int ReadAvailable(char* data, int max) = 0;
};
