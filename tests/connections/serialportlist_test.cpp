/*
 * Checks how serial ports are listed, excluded, matched against a device filter and chosen for
 * opening. ScopedSerialPorts supplies the port list; SerialPortLists() holds shared state such as
 * the exclude hooks and the flag that the exclude file was already looked at, which must be
 * cleared before a listing if a new file is to be read. The selection tests put pseudo-terminals
 * behind USB-like entries and find the opened one by the marker that reaches it. The USB snapshot
 * is read from a folder tree laid out like sysfs.
 */
#include "connections/connection_serial_async.h"
#include "connections/connection_serial_sync.h"
#include "connections/serialportlist.h"
#include "connections/usbdevicerecord.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "serialtestsupport.h"
#include "support/ptypeer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include "support/testtime.h"

namespace {

QStringList Names(const QList<SerialPortEntry>& ports)
{
    QStringList names;
    for (const SerialPortEntry& port : ports)
        names << port.name;
    return names;
}

// Creates missing parent folders. The file is closed when the function returns, so the code under
// test can read all that was written.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(SerialPortDiscovery, DeviceFilterText)
{
    struct Case
    {
        const char* text;
        std::vector<quint32> filters;
    };
    // Each pair is product:vendor in decimal, packed as vendor << 16 | product: 22336 is 0x5740
    // and 1155 is 0x0483, giving 0x04835740. A zero id is kept, and an empty part after a comma is
    // ignored. An id above 65535, a non-number or a third field gives no filter.
    const Case cases[] = {
        {"22336:1155", {0x04835740u}},
        {"33241:8137,24597:7504", {(8137u << 16) | 33241u, (7504u << 16) | 24597u}},
        {"22336:1155,", {0x04835740u}},
        {"70000:1155", {}},
        {"abc:1155", {}},
        {"1:2:3", {}},
        {"0:1155", {0x04830000u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Connection_Serial_Sync connection;
        connection.SetDeviceFilter("/dev/ttyUSB3");
        connection.SetDeviceFilter(c.text);
        EXPECT_EQ(connection.FilterList(), c.filters);
        EXPECT_EQ(connection.PortName(), "/dev/ttyUSB3"); // a filter keeps the port name
    }
    // The other way round: naming a port drops the filters set before.
    Connection_Serial_Sync named;
    named.SetDeviceFilter("22336:1155");
    named.SetDeviceFilter("ttyACM0");
    EXPECT_EQ(named.PortName(), "ttyACM0");
    EXPECT_TRUE(named.FilterList().empty());
}

TEST(SerialPortDiscovery, PortNamesAndFilters)
{
    for (const char* name : {"ttyUSB0", "ttyACM12", "ttyS0", "rfcomm1", "/dev/ttyUSB1"})
        EXPECT_TRUE(IsSerialPortName(name)) << name;
    for (const char* name : {"", "COM3", "tty0", "pts/3", "ttyAMA0", "TTYUSB0", "/dev/pts/4"})
        EXPECT_FALSE(IsSerialPortName(name)) << name;

    const SerialPortEntry stm = ScopedSerialPorts::Port("ttyACM0", "/dev/ttyACM0", 0x0483, 0x5740);
    // The filter gives the product first, then the vendor, and zero matches any id. Even {0, 0}
    // does not admit a port whose name is not a serial port's, as the last check shows.
    EXPECT_TRUE(SerialPortMatchesFilter(stm, {0, 0}));
    EXPECT_TRUE(SerialPortMatchesFilter(stm, {0x5740, 0x0483}));
    EXPECT_TRUE(SerialPortMatchesFilter(stm, {0, 0x0483}));
    EXPECT_FALSE(SerialPortMatchesFilter(stm, {0x5741, 0x0483}));
    EXPECT_FALSE(SerialPortMatchesFilter(stm, {0x5740, 0x0484}));
    EXPECT_FALSE(SerialPortMatchesFilter(ScopedSerialPorts::Port("pts/2", "/dev/pts/2"), {0, 0}));
}

TEST(SerialPortDiscovery, ExcludeFileIsImportedOnceAndRenamed)
{
    ScopedSerialPorts ports({ScopedSerialPorts::Port("ttyUSB3", "/dev/ttyUSB3"),
                             ScopedSerialPorts::Port("ttyUSB4", "/dev/ttyUSB4"),
                             ScopedSerialPorts::Port("ttyACM0", "/dev/ttyACM0")});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList preference = {"ttyUSB4"};
    auto& state = SerialPortLists();
    state.settingsFolder = [&] { return folder.path(); };
    state.readExcludes = [&] { return preference; };
    state.writeExcludes = [&](const QStringList& list) { preference = list; };
    const QString path = folder.path() + "/PortExclude.txt";
    ASSERT_TRUE(WriteFile(path, "ttyUSB3\nttyUSB4\n"));
    state.excludeFileChecked.store(false);

    // The import appends ttyUSB3 to the stored list and skips ttyUSB4, which is already there;
    // both are hidden in the same call.
    EXPECT_EQ(Names(ListSerialPorts()), QStringList({"ttyACM0"}));
    EXPECT_EQ(preference, QStringList({"ttyUSB4", "ttyUSB3"}));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + ".old"));
    EXPECT_TRUE(state.excludeFileChecked.load());

    // A new file is not looked at until the flag is cleared again, and lines
    // already excluded are not added twice.
    ASSERT_TRUE(WriteFile(path, "ttyUSB3\n"));
    ListSerialPorts();
    EXPECT_TRUE(QFile::exists(path));
    state.excludeFileChecked.store(false);
    ListSerialPorts();
    EXPECT_EQ(preference, QStringList({"ttyUSB4", "ttyUSB3"}));
    // The first import already left a .old file. QFile::rename refuses an existing target, so this
    // second move succeeds only if the import deals with the old copy.
    EXPECT_FALSE(QFile::exists(path));

    state.showExcluded.store(true);
    EXPECT_EQ(Names(ListSerialPorts()), QStringList({"ttyUSB3", "ttyUSB4", "ttyACM0"}));
}

TEST(SerialPortDiscovery, MissingOrUnreadableExcludeFileLosesNothing)
{
    ScopedSerialPorts ports({ScopedSerialPorts::Port("ttyUSB0", "/dev/ttyUSB0")});
    QTemporaryDir folder;
    auto& state = SerialPortLists();
    state.settingsFolder = [&] { return folder.path(); };
    state.ownExcludes = QStringList{"ttyS0"};
    state.excludeFileChecked.store(false);
    EXPECT_EQ(Names(ListSerialPorts()), QStringList({"ttyUSB0"}));
    EXPECT_EQ(state.ownExcludes, QStringList({"ttyS0"}));
    // The flag is set even though there was no file, so a missing file also counts as looked at.
    EXPECT_TRUE(state.excludeFileChecked.load());

    // A folder where the file should be cannot be read: the list stays and
    // the listing still works.
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/PortExclude.txt"));
    state.excludeFileChecked.store(false);
    EXPECT_EQ(Names(ListSerialPorts()), QStringList({"ttyUSB0"}));
    EXPECT_EQ(state.ownExcludes, QStringList({"ttyS0"}));
}

// Port selection over real pseudo-terminals that the injected list presents
// as USB serial ports with ids.
class SerialPortSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& peer : peers) {
            peer = std::make_unique<PtyPeer>();
            ASSERT_TRUE(peer->Open());
            peer->SetBytesPerSecond(0);
        }
        // A peer's index is its place in this list, and the cases below expect that index. In
        // product:vendor form the ids are 29987:6790, 22336:1155 and 24597:7504.
        ports.SetPorts({ScopedSerialPorts::Port("ttyUSB0", peers[0]->SlavePath(), 0x1a86, 0x7523),
                        ScopedSerialPorts::Port("ttyACM0", peers[1]->SlavePath(), 0x0483, 0x5740),
                        ScopedSerialPorts::Port("ttyACM1", peers[2]->SlavePath(), 0x1d50, 0x6015)});
    }

    // Which peer the connection opened, found by writing a marker through it.
    int OpenedPeer(Connection_Serial_Sync& connection)
    {
        // -1 means that no port opened; -2 means that one did, but the marker reached no peer
        // within three seconds.
        if (!connection.OpenAndWait(0))
            return -1;
        // Two bytes, matched by the size check below. The peers must hold nothing from earlier
        // use, or a stale marker names the wrong one.
        connection.Write("?\n", 2);
        // Watch all three at once: waiting on each in turn spent a timeout
        // on every peer that was not the opened one.
        QElapsedTimer timer;
        timer.start();
        do {
            for (int i = 0; i < 3; ++i)
                if (peers[i]->Received().size() >= 2)
                    return i;
            QThread::msleep(1);
        } while (timer.elapsed() < 3000);
        return -2;
    }

    ScopedSerialPorts ports;
    std::unique_ptr<PtyPeer> peers[3];
};

TEST_F(SerialPortSelection, PicksByFilterNameAndLastPort)
{
    struct Case
    {
        const char* filter;
        int expected;
    };
    // With two filters, their order decides before the list's: 24597:7504 picks peer 2 although
    // peer 1, which fits the second filter, is listed earlier.
    const Case cases[] = {
        {"", 0},                            // any id: the first listed port
        {"22336:1155", 1},                  // STM virtual COM port
        {"24597:7504,22336:1155", 2},       // first filter first, over the whole list
        {"9999:9999,22336:1155", 1},        // no match for the first: the second
        {"ttyACM1", 2},                     // the user's port by name
        {"9999:9999", -1},                  // nothing matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        for (auto& peer : peers)
            peer->ClearReceived();
        // A fresh connection for each case has no last port, which would otherwise be tried first.
        Connection_Serial_Sync connection;
        connection.SetDTREnabled(true);
        connection.SetDeviceFilter(c.filter);
        EXPECT_EQ(OpenedPeer(connection), c.expected);
    }
}

TEST_F(SerialPortSelection, TheLastPortIsTriedFirst)
{
    Connection_Serial_Sync connection;
    connection.SetDTREnabled(true);
    // Opening by name makes ttyACM1 the remembered port, and Close must not forget it.
    connection.SetDeviceFilter("ttyACM1");
    ASSERT_EQ(OpenedPeer(connection), 2);
    connection.Close();
    for (auto& peer : peers)
        peer->ClearReceived();
    connection.SetDeviceFilter(""); // automatic again: the last port wins over the first
    EXPECT_EQ(OpenedPeer(connection), 2);
}

TEST_F(SerialPortSelection, PortsThatAreNotSerialPortsAreNeverCandidates)
{
    // Neither entry has ids and no filter is set, so only its name keeps the first one, which has
    // a live terminal behind it, from being chosen.
    ports.SetPorts({ScopedSerialPorts::Port("pts9", peers[0]->SlavePath()),
                    ScopedSerialPorts::Port("ttyUSB1", peers[1]->SlavePath())});
    Connection_Serial_Sync connection;
    connection.SetDTREnabled(true);
    EXPECT_EQ(OpenedPeer(connection), 1);
}

TEST_F(SerialPortSelection, AUsbPortThatWillNotOpenIsSkipped)
{
    // Both entries fit the filter, but the first has no device behind it. The search must go on to
    // the second, and no open failure may remain reported once that one opens.
    ports.SetPorts({ScopedSerialPorts::Port("ttyUSB5", "/dev/kestrelux-missing", 0x0483, 0x5740),
                    ScopedSerialPorts::Port("ttyACM0", peers[1]->SlavePath(), 0x0483, 0x5740)});
    Connection_Serial_Async connection;
    connection.SetDTREnabled(true);
    connection.SetDeviceFilter("22336:1155");
    ASSERT_TRUE(connection.OpenAndWait(TestBound(30000)));
    connection.Write("?\n", 2);
    EXPECT_TRUE(peers[1]->WaitForBytes(2, 30000));
    EXPECT_FALSE(connection.PortOpenFailed());

    // The port the user named is listed but does not open: the stream can
    // tell the user that it may be in use.
    Connection_Serial_Async named;
    named.SetDTREnabled(true);
    named.SetDeviceFilter("ttyUSB5");
    EXPECT_FALSE(named.OpenAndWait(3000));
    EXPECT_TRUE(named.PortOpenFailed());
}

TEST(SerialPortDiscovery, DevicePresence)
{
    ScopedSerialPorts ports({ScopedSerialPorts::Port("pts1", "/dev/pts/1")});
    Connection_Serial_Sync connection;
    EXPECT_FALSE(connection.IsDevicePresent());
    ports.SetPorts({ScopedSerialPorts::Port("ttyACM0", "/dev/ttyACM0")});
    EXPECT_TRUE(connection.IsDevicePresent());

    ports.SetPorts({});
    // The list is empty, so presence comes from the path itself: a named device counts even when
    // no listing shows it.
    PtyPeer peer;
    ASSERT_TRUE(peer.Open());
    connection.SetDeviceFilter(peer.SlavePath());
    EXPECT_TRUE(connection.IsDevicePresent());
}

TEST(SerialPortDiscovery, UsbSnapshotFromSysfs)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    // An Arduino on ttyACM0 (cdc-acm layout), a CH340 on ttyUSB0 (usb-serial
    // layout), a hub without a tty, an interface folder and a broken id.
    ASSERT_TRUE(WriteFile(r + "/1-1/idVendor", "2341\n"));
    ASSERT_TRUE(WriteFile(r + "/1-1/idProduct", "0043\n"));
    ASSERT_TRUE(QDir().mkpath(r + "/1-1/1-1:1.0/tty/ttyACM0"));
    ASSERT_TRUE(WriteFile(r + "/1-2/idVendor", "1a86\n"));
    ASSERT_TRUE(WriteFile(r + "/1-2/idProduct", "7523\n"));
    ASSERT_TRUE(QDir().mkpath(r + "/1-2/1-2:1.0/ttyUSB0"));
    ASSERT_TRUE(WriteFile(r + "/usb1/idVendor", "1d6b\n"));
    ASSERT_TRUE(WriteFile(r + "/usb1/idProduct", "0002\n"));
    ASSERT_TRUE(QDir().mkpath(r + "/1-1:1.0"));
    ASSERT_TRUE(WriteFile(r + "/1-3/idVendor", "zz\n"));
    ASSERT_TRUE(WriteFile(r + "/1-3/idProduct", "0001\n"));

    std::vector<UsbDeviceRecord> records;
    ASSERT_TRUE(SnapshotUsbDevices(records, r));
    // Four folders have id files, but zz is not hexadecimal, so 1-3 is dropped; the interface
    // folder has none. The hub stays as a record with an empty port name, and the records follow
    // folder-name order.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].vendorId, 0x2341);
    EXPECT_EQ(records[0].productId, 0x0043);
    EXPECT_EQ(records[0].portName, "ttyACM0");
    EXPECT_EQ(records[1].vendorId, 0x1a86);
    EXPECT_EQ(records[1].portName, "ttyUSB0");
    EXPECT_EQ(records[2].vendorId, 0x1d6b);
    EXPECT_TRUE(records[2].portName.isEmpty());

    // A newly plugged device is the record the older snapshot lacks.
    std::vector<UsbDeviceRecord> before(records.begin(), records.begin() + 2);
    int fresh = 0;
    for (const UsbDeviceRecord& record : records)
        if (std::find(before.begin(), before.end(), record) == before.end())
            ++fresh;
    EXPECT_EQ(fresh, 1);

    // A missing root returns false and clears the three old records, so a caller cannot mistake
    // them for a new snapshot.
    EXPECT_FALSE(SnapshotUsbDevices(records, r + "/missing"));
    EXPECT_TRUE(records.empty());
}

TEST(SerialPortDiscovery, FtdiListWithoutDevicesIsEmpty)
{
    // No FTDI adapter is attached where tests run; the call must not fail hard.
    const QStringList serials = ListFtdiSerialNumbers();
    for (const QString& serial : serials)
        EXPECT_FALSE(serial.isNull());
}

TEST(SerialPortDiscovery, ExcludesLiveInTheApplicationsPreferences)
{
    ScopedSerialPorts ports({ScopedSerialPorts::Port("ttyUSB0", "/dev/ttyUSB0"),
                             ScopedSerialPorts::Port("ttyUSB1", "/dev/ttyUSB1")});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AppState app;
    app.preferences = MakeOwned<Preferences>();
    app.preferences->SerialPortExcludes = QStringList{"ttyUSB1"};
    auto& state = SerialPortLists();
    state.settingsFolder = [&] { return folder.path(); };
    ASSERT_TRUE(WriteFile(folder.path() + "/PortExclude.txt", "ttyUSB0\n"));
    state.excludeFileChecked.store(false);
    // ttyUSB1 is hidden by the preference and ttyUSB0 by the line just imported, which leaves
    // nothing to list.
    EXPECT_TRUE(ListSerialPorts().isEmpty());
    EXPECT_EQ(app.preferences->SerialPortExcludes, QStringList({"ttyUSB1", "ttyUSB0"}));
}
