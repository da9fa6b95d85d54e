/*
 * Checks the libusb and FTDI connections without hardware by giving them scripted ports that list
 * devices, return chosen error codes and record what was asked. A test fills a fake, keeps a raw
 * pointer to it and moves the owning pointer into the connection; it then acts through the
 * connection and reads the records through the raw pointer. Two tests use the real libraries
 * instead and expect that nothing opens. A filter made of ids holds decimal numbers, the product
 * id before the vendor id.
 */
#include "connections/connection_cdm.h"
#include "connections/connection_libusb.h"
#include "connections/ftdiport.h"
#include "connections/libusbbulkport.h"
#include "connections/logcapture.h"
#include "connections/usbbulkport.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include <map>

namespace {

// Devices and transfers scripted by the test; records what was asked.
class FakeUsbBulkPort : public UsbBulkPort
{
public:
    // The serial number sits beside the device and not in it, so a connection can get it only
    // through SerialNumber, where each request is recorded.
    struct Entry
    {
        Device device;
        QByteArray serial;
    };
    std::vector<Entry> entries;
    // Result codes follow libusb: 0 is success and a negative value is the error. A negative
    // openCode makes Open return before it sets opened.
    int openCode = 0;
    int claimCode = 0;
    bool driverActive = false;
    int failTransferNumber = -1; // 0-based OUT transfer that fails
    // Bytes the device has ready. An IN transfer takes them from the front, and what does not fit
    // stays for the next one.
    QByteArray pendingIn;
    int inCode = 0;

    // Index of the open device, or -1 when closed; IsOpen depends on this value alone.
    int opened = -1;
    int detaches = 0;
    // One length for each OUT transfer asked for, failed ones included. Its size also numbers the
    // next transfer, so clearing it starts the count for failTransferNumber again at 0.
    std::vector<int> outLengths;
    QByteArray written;
    std::vector<int> serialAsked;

    bool Ready() const override { return true; }
    int ListDevices(std::vector<Device>& out) override
    {
        for (const Entry& e : entries)
            out.push_back(e.device);
        return int(entries.size());
    }
    QByteArray SerialNumber(int index) override
    {
        serialAsked.push_back(index);
        return entries[size_t(index)].serial;
    }
    int Open(int index) override
    {
        if (openCode < 0)
            return openCode;
        opened = index;
        return 0;
    }
    bool IsOpen() const override { return opened >= 0; }
    bool KernelDriverActive() override { return driverActive; }
    int DetachKernelDriver() override
    {
        ++detaches;
        return 0;
    }
    int ClaimInterface() override { return claimCode; }
    void Close() override { opened = -1; }
    // Bit 7 of a USB endpoint address gives the direction: set for IN, clear for OUT. The time-out
    // argument is ignored, so a call returns at once even when there is nothing to read.
    int BulkTransfer(quint8 endpoint, char* data, int length, int& transferred, int) override
    {
        transferred = 0;
        if (endpoint & 0x80) {
            if (inCode < 0)
                return inCode;
            transferred = std::min(length, pendingIn.size());
            memcpy(data, pendingIn.constData(), size_t(transferred));
            pendingIn.remove(0, transferred);
            // The time-out is reported only when nothing was moved. With three bytes pending and
            // room for them, the first call returns 0 and transferred = 3 although pendingIn is
            // now empty; the second call finds nothing and returns LIBUSB_ERROR_TIMEOUT.
            return pendingIn.isEmpty() && transferred == 0 ? LIBUSB_ERROR_TIMEOUT : 0;
        }
        // Taken before the length is added, so the first transfer has number 0. A failing transfer
        // leaves its length in the record but adds nothing to written and reports 0 bytes
        // transferred.
        const int number = int(outLengths.size());
        outLengths.push_back(length);
        if (number == failTransferNumber)
            return LIBUSB_ERROR_PIPE;
        written.append(data, length);
        transferred = length;
        return 0;
    }
    // Returns the full length, as libusb does for a complete transfer.
    int ControlTransfer(quint8, quint8, quint16, quint16, char*, quint16 length, int) override { return length; }
};

// The order of the entries matters: an entry's position is the index that Open and SerialNumber
// work with.
std::unique_ptr<FakeUsbBulkPort> UsbWith(std::vector<FakeUsbBulkPort::Entry> entries)
{
    auto port = std::make_unique<FakeUsbBulkPort>();
    port->entries = std::move(entries);
    return port;
}

// A scripted FTDI port. Open accepts whatever index it gets, so opened shows which device the
// connection chose. A negative readCode or writeCode makes its calls fail until the test changes
// it, and leaves queued and written as they were.
class FakeFtdiPort : public FtdiPort
{
public:
    std::vector<Device> devices;
    int opened = -1;
    QByteArray queued;
    int readCode = 0;
    int writeCode = 0;
    QByteArray written;

    int ListDevices(std::vector<Device>& out) override
    {
        // Replaces the contents of out, whereas the USB fake appends to them.
        out = devices;
        return int(devices.size());
    }
    bool Open(int index) override
    {
        opened = index;
        return true;
    }
    bool IsOpen() const override { return opened >= 0; }
    void Close() override { opened = -1; }
    int Write(const char* data, int length) override
    {
        if (writeCode < 0)
            return writeCode;
        written.append(data, length);
        return length;
    }
    int ReadAvailable(char* data, int max) override
    {
        if (readCode < 0)
            return readCode;
        // An empty queue gives 0, which means no data and is distinct from the negative codes for
        // failures.
        const int n = std::min(max, queued.size());
        memcpy(data, queued.constData(), size_t(n));
        queued.remove(0, n);
        return n;
    }
};

} // namespace

// Vendor 0x1a86, product 0x5512 and the filter text "21778:6790" that names them.
TEST(UsbConnection, LibUsbChoosesByFilterAddressOrSerialNumber)
{
    // Positions 0 and 2 have the same ids, so the filter alone cannot tell them apart; the bus
    // address (7 or 12) or the serial number has to. The device between them has other ids and
    // shows what the filter keeps out.
    const std::vector<FakeUsbBulkPort::Entry> attached = {
        {{0x1a86, 0x5512, 7}, "SN-A"},
        {{0x0403, 0x6001, 9}, "FT-1"},
        {{0x1a86, 0x5512, 12}, "SN-B"},
    };
    const struct
    {
        const char* filter;
        const char* selector;
        int opened; // list position, -1: none
    } cases[] = {
        {"21778:6790", "", 0},             // the first match
        {"21778:6790", "<5|12>", 2},       // the bus address, whatever the position says
        {"21778:6790", "<0|99>", -1},      // no device at that address
        {"21778:6790", "SN-B", 2},         // a serial number
        {"21778:6790", "FT-1", -1},        // a serial number of a device the filter does not allow
        {"24577:1027,21778:6790", "", 0},  // devices in list order, whatever the filter order
        {"24577:1027", "", 1},
        {"", "", -1},                      // an empty filter opens nothing
        {"ttyUSB0", "", -1},               // a name is no filter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.selector);
        auto port = UsbWith(attached);
        // The pointer has to be taken before the move, which leaves port empty. It is good only as
        // long as the connection keeps the fake.
        FakeUsbBulkPort* fake = port.get();
        Connection_LibUSB connection(std::move(port));
        connection.SetDeviceFilter(QString::fromLatin1(c.filter));
        connection.SetDeviceSelection(QString::fromLatin1(c.selector));
        EXPECT_EQ(connection.OpenAndWait(1000), c.opened >= 0);
        EXPECT_EQ(fake->opened, c.opened);
        if (c.opened >= 0) {
            EXPECT_EQ(connection.FoundVendorId(), attached[size_t(c.opened)].device.vendorId);
            EXPECT_EQ(connection.FoundProductId(), attached[size_t(c.opened)].device.productId);
        } else {
            // A device that was listed but not chosen must not leave its ids behind.
            EXPECT_EQ(connection.FoundVendorId(), 0);
        }
        // libusb can read a serial number only from an opened device, so asking for one here would
        // mean opening devices for no purpose.
        if (QByteArray(c.selector).startsWith('<')) {
            EXPECT_TRUE(fake->serialAsked.empty()) << "an address selector reads no serial numbers";
        }
    }
}

TEST(UsbConnection, LibUsbWritesInTransfersOf4096AndStopsAtTheFirstFailure)
{
    auto port = UsbWith({{{0x1a86, 0x5512, 7}, ""}});
    FakeUsbBulkPort* fake = port.get();
    Connection_LibUSB connection(std::move(port));
    connection.SetDeviceFilter(QStringLiteral("21778:6790"));
    EXPECT_EQ(connection.Write("x", 1), 0) << "closed";
    // A wait of 0 still makes one attempt here, unlike the UDP connection, which makes none.
    ASSERT_TRUE(connection.OpenAndWait(0));

    QByteArray data(10000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i);
    EXPECT_EQ(connection.Write(data.constData(), data.size()), 10000);
    // 4096 + 4096 + 1808 = 10000. There are only three entries, which also shows that the write on
    // the closed connection asked for no transfer.
    EXPECT_EQ(fake->outLengths, (std::vector<int>{4096, 4096, 1808}));
    EXPECT_EQ(fake->written, data);

    fake->outLengths.clear();
    // The list of lengths was just cleared, so number 1 is the second transfer of the next write.
    fake->failTransferNumber = 1;
    ConnectionLogCapture log;
    // The result tells the caller how far the data got: the first 4096 bytes went out, the second
    // transfer failed and the last 1808 bytes were not tried.
    EXPECT_EQ(connection.Write(data.constData(), data.size()), 4096);
    EXPECT_EQ(fake->outLengths, (std::vector<int>{4096, 4096})) << "nothing after the failed transfer";
    EXPECT_EQ(log.Taken().size(), 1);

    // Reads: one transfer, appended; a time-out is no data.
    fake->pendingIn = "\x01\x02\x03";
    QByteArray buffer = "b";
    EXPECT_TRUE(connection.Read(buffer));
    EXPECT_EQ(buffer, "b\x01\x02\x03");
    EXPECT_FALSE(connection.Read(buffer));
    EXPECT_EQ(buffer, "b\x01\x02\x03");
    // With a length of 0 the fake returns 0, and this must count as success: the sign of the
    // result decides, not whether bytes were moved.
    EXPECT_TRUE(connection.ControlTransfer(0x40, 1, 0, 0, nullptr, 0));
    connection.Close();
    EXPECT_FALSE(connection.ControlTransfer(0x40, 1, 0, 0, nullptr, 0));
}

TEST(UsbConnection, LibUsbOpenFailuresLeaveItClosedAndSayWhy)
{
    {
        auto port = UsbWith({{{0x1a86, 0x5512, 7}, ""}});
        // libusb returns this code when the user lacks the rights to the device. On Linux a udev
        // rule usually grants them, so the log is expected to mention one.
        port->openCode = LIBUSB_ERROR_ACCESS;
        Connection_LibUSB connection(std::move(port));
        connection.SetDeviceFilter(QStringLiteral("21778:6790"));
        ConnectionLogCapture log;
        EXPECT_FALSE(connection.OpenAndWait(0));
        EXPECT_TRUE(log.Has(QStringLiteral("udev rule"))) << log.Taken().join('\n').toStdString();
    }
    {
        auto port = UsbWith({{{0x1a86, 0x5512, 7}, ""}});
        // Here the device opens and the claim fails. LIBUSB_ERROR_BUSY has the value -6, the
        // number expected in the log.
        port->claimCode = LIBUSB_ERROR_BUSY;
        port->driverActive = true;
        FakeUsbBulkPort* fake = port.get();
        Connection_LibUSB connection(std::move(port));
        connection.SetDeviceFilter(QStringLiteral("21778:6790"));
        ConnectionLogCapture log;
        EXPECT_FALSE(connection.OpenAndWait(0));
        EXPECT_EQ(fake->detaches, 1);
        EXPECT_EQ(log.Count(QStringLiteral("Claim interface returned failure: -6")), 1);
        // The ids matched the filter, but a failed claim must not leave them reported as found.
        EXPECT_EQ(connection.FoundVendorId(), 0);
    }
}

// The real library on a machine that may have no USB at all: nothing opens,
// nothing crashes, and libusb lives from the first connection to the last.
TEST(UsbConnection, LibUsbLivesFromTheFirstConnectionToTheLast)
{
    // The count is shared by the whole process, so the test needs every port made earlier on the
    // real library to be gone.
    ASSERT_EQ(LibUsbBulkPort::LiveCount(), 0);
    auto first = std::make_unique<Connection_LibUSB>();
    // libusb may fail to start on a machine without USB, so the outcome is noted and compared
    // later instead of being expected to be true.
    const bool started = LibUsbBulkPort::Initialised();
    auto second = std::make_unique<Connection_LibUSB>();
    EXPECT_EQ(LibUsbBulkPort::LiveCount(), 2);
    // Both ids are at the 16-bit maximum, a pair no attached device is expected to have.
    first->SetDeviceFilter(QStringLiteral("65535:65535"));
    EXPECT_FALSE(first->OpenAndWait(100));
    EXPECT_EQ(first->Write("abc", 3), 0);
    QByteArray buffer;
    EXPECT_FALSE(first->Read(buffer));
    first.reset();
    // Destroying one connection must not shut the library down under the other; it ends with the
    // last one, when the count is back at 0.
    EXPECT_EQ(LibUsbBulkPort::Initialised(), started) << "still started for the second";
    second.reset();
    EXPECT_EQ(LibUsbBulkPort::LiveCount(), 0);
    EXPECT_FALSE(LibUsbBulkPort::Initialised());
}

TEST(UsbConnection, FtdiChoosesByBothIdsOrBySerialNumber)
{
    const std::vector<FtdiPort::Device> attached = {
        {0x0403, 0x6001, "A1", "FT232R USB UART"},
        {0x0403, 0x6010, "B2", "Dual RS232"},
    };
    const struct
    {
        const char* filter;
        int chosen;
    } cases[] = {
        {"24592:1027", 1}, // 0x6010:0x0403
        {"0:1027", -1},    // a product id of 0 is no wildcard
        {"B2", 1},
        {"A1", 0},
        {"C3", -1},
        {"", -1},
    };
    // 24592 is 0x6010 and 1027 is 0x0403, so the first case names index 1 by both ids. "0:1027"
    // has the vendor of both devices and still opens neither. "B2" and "A1" match by serial
    // number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        auto port = std::make_unique<FakeFtdiPort>();
        port->devices = attached;
        FakeFtdiPort* fake = port.get();
        Connection_CDM connection(std::move(port));
        connection.SetDeviceFilter(QString::fromLatin1(c.filter));
        // Presence is asked before opening and must agree with the result of OpenAndWait. When
        // nothing matches, Open is not called and opened stays at -1.
        EXPECT_EQ(connection.IsDevicePresent(), c.chosen >= 0);
        EXPECT_EQ(connection.OpenAndWait(0), c.chosen >= 0);
        EXPECT_EQ(fake->opened, c.chosen);
    }
}

TEST(UsbConnection, FtdiReadsWhatIsQueuedAndReportsFailures)
{
    auto port = std::make_unique<FakeFtdiPort>();
    port->devices = {{0x0403, 0x6001, "A1", "FT232R USB UART"}};
    FakeFtdiPort* fake = port.get();
    Connection_CDM connection(std::move(port));
    EXPECT_EQ(connection.GetTypeKey(), 1);
    connection.SetDeviceFilter(QStringLiteral("A1"));
    ASSERT_TRUE(connection.OpenAndWait(0));

    fake->queued = "12345";
    QByteArray buffer = ">";
    EXPECT_TRUE(connection.Read(buffer));
    EXPECT_EQ(buffer, ">12345");
    EXPECT_FALSE(connection.Read(buffer)) << "nothing queued";
    EXPECT_EQ(connection.Write("\xA5\x5A", 2), 2);
    EXPECT_EQ(fake->written, "\xA5\x5A");

    ConnectionLogCapture log;
    // Both fakes' error codes are negative. The connection passes neither on: the read gives false
    // and the write 0, and the code's only trace is one log line each.
    fake->readCode = -4;
    fake->writeCode = -666;
    EXPECT_FALSE(connection.Read(buffer));
    EXPECT_EQ(buffer, ">12345") << "a failed read changes nothing";
    EXPECT_EQ(connection.Write("x", 1), 0);
    EXPECT_EQ(log.Count(QStringLiteral("FTErr read: ")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("FTErr write: ")), 1);

    // Setting another filter is enough to close the device, without a call to Close; otherwise the
    // connection would go on using a device its filter no longer names.
    connection.SetDeviceFilter(QStringLiteral("B2")); // closes
    EXPECT_FALSE(connection.IsOpen());
}

// The real library without a device: nothing opens and nothing crashes.
TEST(UsbConnection, FtdiWithoutADeviceStaysClosed)
{
    Connection_CDM connection;
    // Both forms of filter, ids and serial number, are set on the real library. The second
    // replaces the first, so OpenAndWait looks for the serial number.
    connection.SetDeviceFilter(QStringLiteral("24577:1027"));
    connection.SetDeviceFilter(QStringLiteral("NO-SUCH-SERIAL"));
    EXPECT_FALSE(connection.OpenAndWait(100));
    QByteArray buffer;
    EXPECT_FALSE(connection.Read(buffer));
}
