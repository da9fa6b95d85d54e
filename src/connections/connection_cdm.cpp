/*
 * Carries bytes to and from an FTDI chip through an FtdiPort, directly in the calling thread.
 * SetDeviceFilter decides which chip is wanted, Open lists the devices afresh and opens the first
 * match, and Read and Write then use the port. Port errors are logged and reach the caller as no
 * data or 0 bytes.
 */
#include "connections/connection_cdm.h"

#include "connections/connectiontrace.h"
#include "connections/devicefilter.h"
#include "connections/libftdiport.h"
#include "devicecore/connectiontypeinfo.h"

#include <QDebug>

namespace {

QString CdmHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

Connection_CDM::Connection_CDM(std::unique_ptr<FtdiPort> port_) : port(std::move(port_))
{
    // The other methods use port without a null check, so it must be filled here.
    if (!port)
        port = std::make_unique<LibFtdiPort>();
}

Connection_CDM::~Connection_CDM()
{
    Close();
}

void Connection_CDM::SetDeviceFilter(const QString& text)
{
    // Closing first keeps a device chosen by the old filter from staying open under the new one.
    Close();
    ParseDeviceFilter(text, filterList, deviceName);
}

int Connection_CDM::GetTypeKey() const
{
    return kConnCDM;
}

// Returns the first listed device that matches. For each device the id pairs are tried before the
// serial number, but list order comes first: a serial match on device 0 wins over an id match on
// device 1.
int Connection_CDM::ChooseDevice(bool trace)
{
    std::vector<FtdiPort::Device> devices;
    const int count = port->ListDevices(devices);
    if (trace)
        ConnectionTrace(QStringLiteral("Number of devices is %1").arg(count));
    else
        qDebug().noquote() << "Number of devices is" << count;
    if (count <= 0)
        return -1;
    for (int i = 0; i < int(devices.size()); ++i) {
        const FtdiPort::Device& device = devices[size_t(i)];
        if (trace && ConnectionTracing()) {
            // Vendor id in the high half, product id in the low half, the same layout as the
            // entries of filterList: vendor 0x0403 with product 0x6001 gives 0x04036001.
            const quint32 id = (quint32(device.vendorId) << 16) | device.productId;
            ConnectionTrace(QString::asprintf("Dev %d", i));
            ConnectionTrace(QString::asprintf(" ID=0x%x  (%d, %d)", id, device.vendorId, device.productId));
            ConnectionTrace(QStringLiteral(" SerialNumber=%1").arg(QString::fromLatin1(device.serialNumber)));
            ConnectionTrace(QStringLiteral(" Description=%1").arg(QString::fromLatin1(device.description)));
        }
        // Both ids must match: a product id of 0 is no wildcard here.
        for (const quint32 entry : filterList)
            if ((entry >> 16) == device.vendorId && (entry & 0xFFFFu) == device.productId)
                return i;
        if (!deviceName.isEmpty() && deviceName == QString::fromLatin1(device.serialNumber))
            return i;
    }
    return -1;
}

bool Connection_CDM::IsDevicePresent()
{
    return ChooseDevice(false) >= 0;
}

bool Connection_CDM::IsOpen() const
{
    return port->IsOpen();
}

bool Connection_CDM::OpenAndWait(int)
{
    // The timeout is unused: Open makes its single attempt before it returns, so IsOpen already
    // tells the result.
    Open();
    return IsOpen();
}

void Connection_CDM::Open()
{
    Close();
    // The index is a position in the current device list, so it is looked up on every open and not
    // kept.
    const int index = ChooseDevice(true);
    if (index >= 0)
        port->Open(index);
}

void Connection_CDM::Close()
{
    if (port->IsOpen())
        port->Close();
}

int Connection_CDM::Write(const char* data, int length)
{
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("O:") + CdmHex(QByteArray(data, length)));
    const int written = port->Write(data, length);
    if (written < 0) {
        qWarning().noquote() << "FTErr write: " << written;
        // Callers expect a count of accepted bytes, so a negative error code must not get through
        // to them.
        return 0;
    }
    return written;
}

bool Connection_CDM::Read(QByteArray& buffer)
{
    if (!IsOpen())
        return false;
    char incoming[ReadPiece];
    // One call takes at most ReadPiece bytes; a longer backlog needs further calls. New bytes go
    // after whatever the buffer already holds.
    const int got = port->ReadAvailable(incoming, ReadPiece);
    if (got < 0) {
        qWarning().noquote() << "FTErr read: " << got;
        return false;
    }
    if (got == 0)
        return false;
    buffer.append(incoming, got);
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("I:") + CdmHex(buffer));
    return true;
}

bool Connection_CDM::ReadLine(QByteArray&)
{
    // No text lines are assembled here; received data is available through Read alone.
    return false;
}
