/*
 * Finds, opens and talks to one USB device through the UsbBulkPort it owns. Open closes the old
 * device, walks the listed ones until one passes both filter and selector, opens it, detaches a
 * kernel driver and claims the interface; a failed claim closes it again. Write, Read and
 * ControlTransfer then block the caller for at most their time-outs per transfer, and give 0 or
 * false while the port is closed. The found ids go back to zero with Close.
 */
#include "connections/connection_libusb.h"

#include "connections/connectiontrace.h"
#include "connections/devicefilter.h"
#include "connections/libusbbulkport.h"
#include "connections/libusbdevicelist.h"
#include "devicecore/connectiontypeinfo.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <libusb.h>

namespace {

QString UsbHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

Connection_LibUSB::Connection_LibUSB(std::unique_ptr<UsbBulkPort> port_) : port(std::move(port_))
{
    if (!port)
        port = std::make_unique<LibUsbBulkPort>();
}

Connection_LibUSB::~Connection_LibUSB()
{
    Close();
}

void Connection_LibUSB::SetDeviceFilter(const QString& text)
{
    // The found ids belong to a device picked by the old filter, so it is let go before the list
    // changes.
    Close();
    ParseDeviceFilter(text, filterList, deviceName);
}

void Connection_LibUSB::SetDeviceSelection(const QString& text)
{
    // Read at the next Open; a device already open stays in use.
    deviceSelector = text;
}

int Connection_LibUSB::GetTypeKey() const
{
    return kConnLibUSB;
}

bool Connection_LibUSB::IsOpen() const
{
    return port->IsOpen();
}

// The time-out is ignored, as Open makes a single attempt. An open port is kept, whereas calling
// Open directly would close and reopen it.
bool Connection_LibUSB::OpenAndWait(int)
{
    if (!IsOpen())
        Open();
    return IsOpen();
}

void Connection_LibUSB::Close()
{
    if (port->IsOpen())
        port->Close();
    foundVendorId = 0;
    foundProductId = 0;
}

void Connection_LibUSB::Open()
{
    Close();
    if (!port->Ready())
        return;
    std::vector<UsbBulkPort::Device> devices;
    const int listed = port->ListDevices(devices);
    if (listed < 0) {
        LogLibUsbError(QStringLiteral("LibUSB get_device_list failed:"), listed);
        return;
    }

    // "<position|address>": only the bus address counts.
    int targetAddress = -1;
    if (deviceSelector.startsWith(QLatin1Char('<')) && deviceSelector.contains(QLatin1Char('|'))) {
        // "<3|7>" loses its brackets, splits into "3" and "7" and gives address 7. If the second
        // part is no decimal number, -1 stays and the whole selector is compared as a serial
        // number.
        const QStringList parts = deviceSelector.mid(1, deviceSelector.size() - 2).split(QLatin1Char('|'));
        bool ok = false;
        const int address = parts.size() >= 2 ? parts[1].toInt(&ok, 10) : -1;
        if (ok)
            targetAddress = address;
    }

    int chosen = -1;
    for (int i = 0; i < int(devices.size()) && chosen < 0; ++i) {
        const UsbBulkPort::Device& device = devices[size_t(i)];
        ConnectionTrace(QString::asprintf("Port: 0x%04x 0x%04x", device.vendorId, device.productId));
        // An empty filter list matches no device. Entries hold the vendor id in the high half:
        // 0x12345678 is vendor 0x1234, product 0x5678.
        for (const quint32 entry : filterList) {
            if ((entry >> 16) != device.vendorId || (entry & 0xFFFFu) != device.productId)
                continue;
            // An empty selector takes the first device that passes the filter. The serial number
            // is asked for only when no bus address was given.
            bool select = deviceSelector.isEmpty();
            if (!select && targetAddress == -1)
                select = QString::fromLatin1(port->SerialNumber(i)) == deviceSelector;
            if (!select)
                select = device.busAddress == targetAddress;
            if (select) {
                chosen = i;
                foundVendorId = device.vendorId;
                foundProductId = device.productId;
                ConnectionTrace(QStringLiteral("Found supported device"));
                break;
            }
        }
    }
    if (chosen < 0) {
        foundVendorId = 0;
        foundProductId = 0;
        return;
    }

    ConnectionTrace(QStringLiteral("Attempting port open..."));
    const int opened = port->Open(chosen);
    if (opened < 0) {
        lastError = QString::fromLatin1(libusb_strerror(opened));
        if (opened == LIBUSB_ERROR_ACCESS) {
            // The usual cause on Linux, and one the user can fix: said every
            // time, with libusb's own words.
            lastError += QStringLiteral(": USB device %1:%2 may not be opened by this user; a udev rule that gives "
                                        "access to it is missing")
                             .arg(foundVendorId, 4, 16, QLatin1Char('0'))
                             .arg(foundProductId, 4, 16, QLatin1Char('0'));
            qWarning().noquote() << lastError;
        } else if (ConnectionTracing()) {
            LogLibUsbError(QStringLiteral("Port open returned failure:"), opened);
        }
        // Cleared only now because the message above prints them.
        foundVendorId = 0;
        foundProductId = 0;
        return;
    }
    lastError.clear();
    ConnectionTrace(QStringLiteral("Port open succeeded"));
    // A kernel driver bound to the interface would keep it from being claimed. A failed detach is
    // only logged; the claim below decides.
    if (port->KernelDriverActive()) {
        const int detached = port->DetachKernelDriver();
        if (detached < 0)
            LogLibUsbError(QStringLiteral("Kernel detach returned failure:"), detached);
    }
    const int claimed = port->ClaimInterface();
    // Bulk transfers need the claim, so without it the port is closed and IsOpen tells the caller.
    if (claimed < 0) {
        LogLibUsbError(QStringLiteral("Claim interface returned failure:"), claimed);
        Close();
    }
}

int Connection_LibUSB::Write(const char* data, int length)
{
    if (!IsOpen() || length <= 0)
        return 0;
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("O:") + UsbHex(QByteArray(data, length)));
    QByteArray chunk;
    int sent = 0;
    while (sent < length) {
        // 10000 bytes go out as 4096, 4096 and 1808. If the second transfer moves only 1000, the
        // result is 5096.
        const int n = std::min(WriteChunk, length - sent);
        chunk = QByteArray(data + sent, n);
        int moved = 0;
        const int code = port->BulkTransfer(outEndpoint, chunk.data(), n, moved, writeTimeoutMs);
        // A short transfer without an error code is a failure too, reported as an I/O error.
        if (code < 0 || moved < n) {
            qWarning().noquote() << QString::fromLatin1(libusb_strerror(code < 0 ? code : LIBUSB_ERROR_IO))
                                 << QStringLiteral("(%1 of %2 bytes of a transfer)").arg(moved).arg(n);
            // What did reach the device counts: a caller must tell a write
            // cut short from one that sent nothing, since sending the same
            // bytes again after a part went out would repeat that part.
            sent += std::clamp(moved, 0, n);
            break;
        }
        sent += n;
    }
    return sent;
}

bool Connection_LibUSB::Read(QByteArray& buffer)
{
    if (!IsOpen())
        return false;
    char incoming[ReadSize];
    int moved = 0;
    // One transfer per call, of at most ReadSize bytes, added behind what the buffer holds, so
    // repeated calls gather a longer answer.
    const int code = port->BulkTransfer(inEndpoint, incoming, ReadSize, moved, readTimeoutMs);
    if (code < 0 || moved <= 0) {
        // A time-out is how a poll for an answer ends when none came yet;
        // only while tracing is it worth a line.
        const QString text = QString::fromLatin1(libusb_strerror(code < 0 ? code : LIBUSB_SUCCESS));
        if (code == LIBUSB_ERROR_TIMEOUT || code >= 0)
            ConnectionTrace(text);
        else
            qWarning().noquote() << text;
        return false;
    }
    buffer.append(incoming, std::min(moved, int(ReadSize)));
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("I:") + UsbHex(buffer));
    return true;
}

bool Connection_LibUSB::ReadLine(QByteArray&)
{
    return false;
}

bool Connection_LibUSB::ControlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index,
                                        char* data, quint16 length)
{
    if (!IsOpen())
        return false;
    // writeTimeoutMs applies in both directions, also when requestType asks the device for data.
    const int code = port->ControlTransfer(requestType, request, value, index, data, length, writeTimeoutMs);
    if (code < 0) {
        LogLibUsbError(QStringLiteral("Control transfer failed:"), code);
        return false;
    }
    return true;
}
