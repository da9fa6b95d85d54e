// Switching devices: each change makes one new protocol and connection and
// connects once, the connection gets the address or port of its type, the
// port combo lists and stores ports, and the print-and-cut alignment maps the
// design onto the printed sheet.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <memory>

#include "app/runapplication.h"
#include "canvas/printandcuttargets.h"
#include "connections/connection.h"
#include "connections/connectionfactories.h"
#include "connections/serialportlist.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/bridgediscoverywizard.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/protocol_grbl.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/laserstatus.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/grblpeer.h"
#include "support/recordingprotocol.h"
#include "support/testtime.h"
#include "ui_bridgediscoverywizard.h"
#include "ui_mainwindow.h"

namespace {

// What the device changes did, in order: protocols and connections made and
// gone, the address calls, configure and start, and the window's events.
QStringList* switchLog = nullptr;

// Does nothing while no log is set. TearDown clears the pointer after the window is gone, so a
// protocol or connection destroyed later with the fixture's state does not write into a list that
// no longer exists.
void Note(const QString& line)
{
    if (switchLog)
        switchLog->append(line);
}

class SwitchProtocol : public RecordingProtocol
{
public:
    SwitchProtocol() { Note(QStringLiteral("protocol made")); }
    ~SwitchProtocol() override { Note(QStringLiteral("protocol gone")); }
    void ConfigureConnection(Connection* c) override
    {
        // The base call comes first, so the entry means that configuring has finished. In Start
        // the entry comes before the base call and marks the attempt, whatever it returns.
        RecordingProtocol::ConfigureConnection(c);
        Note(QStringLiteral("configure"));
    }
    bool Start() override
    {
        Note(QStringLiteral("start"));
        return RecordingProtocol::Start();
    }
    bool GetUdpPorts(quint16& local, quint16& remote) override
    {
        // Two different numbers, so that the log shows which one went where: both go to SetPorts,
        // and the remote one, 40201, appears again beside the host address.
        local = 40200;
        remote = 40201;
        return true;
    }
    bool GetTCPPort(quint16& port) override
    {
        // Zero stands for a protocol without a TCP port: the call fails and leaves the caller's
        // variable untouched.
        if (tcpPort == 0)
            return false;
        port = tcpPort;
        return true;
    }
    bool GetUsbIds(QVector<quint32>& ids) override
    {
        ids = usbIds;
        // An empty list is reported as failure, meaning that the protocol names no USB ids; the
        // port combo then lists ports without filtering them by id.
        return !ids.isEmpty();
    }

    // The reply comes from the answers table under this name, with false as the fallback, so a
    // test switches a feature on by adding an entry before the protocol is made.
    bool SupportsTestFire() override { return Answer("SupportsTestFire", false); }
    bool SetRotaryEnabled(bool on) override
    {
        rotaryOn = on;
        return true;
    }

    quint16 tcpPort = 8080;
    QVector<quint32> usbIds;
};

// Settings the next protocol made takes.
struct ProtocolSetup {
    bool findsPort = false;
    quint16 tcpPort = 8080;
    QVector<quint32> usbIds;
    QMap<QString, bool> answers;
    bool rotaryOn = false;
};
// Global because the factory is a plain function and cannot carry a test's data. The values are
// copied when a protocol is made, so a change here has no effect until the next SetDevices or
// Select. SetUp puts the defaults back.
ProtocolSetup protocolSetup;
// Not an owner. It points at the protocol made last and goes stale when a device change deletes
// that protocol without making another, so read it again after each change and not from a saved
// copy.
SwitchProtocol* lastProtocol = nullptr;

std::unique_ptr<Protocol> MakeSwitchProtocol()
{
    auto p = std::make_unique<SwitchProtocol>();
    p->name = QStringLiteral("GRBL");
    p->answers = protocolSetup.answers;
    // Written after the answers are copied, so findsPort overrides an entry of the same name in
    // that table.
    p->answers["FindsPortAutomatically"] = protocolSetup.findsPort;
    p->tcpPort = protocolSetup.tcpPort;
    p->usbIds = protocolSetup.usbIds;
    p->rotaryOn = protocolSetup.rotaryOn;
    lastProtocol = p.get();
    return p;
}

std::unique_ptr<Protocol> MakeGrblProtocol() { return std::make_unique<Protocol_GRBL>(); }

// A transport that only records what it is told.
class RecordingConnection : public Connection
{
public:
    // The type is given by the factory and returned unchanged by GetTypeKey, so one class can
    // stand in for each transport.
    explicit RecordingConnection(int type) : type(type) { Note(QStringLiteral("connection made")); }
    ~RecordingConnection() override { Note(QStringLiteral("connection gone")); }
    int GetTypeKey() const override { return type; }
    bool IsOpen() const override { return open; }
    // Opening succeeds at once and ignores the time limit; there is no device to wait for.
    bool OpenAndWait(int) override { return open = true; }
    void Open() override { open = true; }
    void Close() override { open = false; }
    // Claims that the whole buffer was sent, while the two read calls below report that nothing
    // arrived. A protocol on this connection therefore sees a line that is open but silent.
    int Write(const char*, int length) override { return length; }
    bool Read(QByteArray&) override { return false; }
    bool ReadLine(QByteArray&) override { return false; }
    void SetDeviceFilter(const QString& text) override { Note("SetDeviceFilter " + text); }
    void SetDeviceSelection(const QString& text) override { Note("SetDeviceSelection " + text); }
    void SetPorts(quint16 first, quint16 second) override { Note(QStringLiteral("SetPorts %1 %2").arg(first).arg(second)); }
    void SetHostAddress(const QString& address) override { Note("SetHostAddress " + address); }
    // Logged with the port, so a test can tell this overload from the one above: UDP is expected
    // to use this one, while relay, TCP and HTTP use the one without a port.
    void SetHostAddress(const QString& address, quint16 port) override
    {
        Note(QStringLiteral("SetHostAddress %1 %2").arg(address).arg(port));
    }

    int type;
    bool open = false;
};

// A connection factory is a plain function that receives just the async flag, so the type has to
// be part of the function itself. Each instantiation gives one factory for one transport.
template <int Type>
std::unique_ptr<Connection> MakeRecordingConnection(bool)
{
    return std::make_unique<RecordingConnection>(Type);
}

// Counts the serial connections made, then makes the real one.
int serialConnectionsMade = 0;
// Read from the registry in SetUp before a test installs its own factory, and put back in
// TearDown. MakeCountedSerial calls through it, so it has to be set before that function is
// registered.
ConnectionFactory realSerialFactory = nullptr;
std::unique_ptr<Connection> MakeCountedSerial(bool async)
{
    ++serialConnectionsMade;
    return realSerialFactory(async);
}

// Records the window's device events.
class EventSpy : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Three of the window's events are logged. QEvent::User is 1000, so the number in the log
        // equals the event type: 1003 announces the device change, 1001 is the redraw and 1015 the
        // layer list.
        const int type = int(event->type());
        if (type == int(LaserEventId::DeviceChanged) || type == int(LaserEventId::Redraw) ||
            type == int(LaserEventId::LayerListChanged))
            Note(QStringLiteral("event %1").arg(type - QEvent::User + 1000));
        // False lets the event travel on to the window; the spy watches and does not swallow
        // anything.
        return false;
    }
};

// Describes one listed port. Without a location the name is placed under /dev; with one, a
// familiar name such as ttyUSB0 can lead to a pseudo-terminal or a temporary file. Zero ids stand
// for a port that reports none.
SerialPortEntry Port(const QString& name, quint16 vid = 0, quint16 pid = 0, const QString& location = QString())
{
    SerialPortEntry e;
    e.name = name;
    e.systemLocation = location.isEmpty() ? "/dev/" + name : location;
    e.vendorId = vid;
    e.productId = pid;
    return e;
}

QStringList ItemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

struct DeviceSpec {
    // A constructor with defaults lets the tests write short brace lists. An empty display name is
    // replaced in SetDevices by a numbered one, and info holds the address for network devices.
    DeviceSpec(const QString& name, const QString& display, int type, const QString& info = QString(),
               const QString& commPort = QString())
        : name(name), display(display), type(type), info(info), commPort(commPort)
    {
    }
    QString name;
    QString display;
    int type;
    QString info;
    QString commPort; // empty: none stored
};

class DeviceSwitch : public ::testing::Test
{
protected:
    // The order matters. Preferences are written before the window reads them, the port source and
    // message box responder are in place before the window can use them, and the log is attached
    // last, so what the window does while starting is not recorded.
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            // Not a first run, and no device yet.
            Preferences prefs;
            prefs.DefaultDevice = -1;
            ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
        }
        // Boxes are answered with their default button, so none waits for a user, and kept as
        // "title: text" for comparison. The lambda uses this fixture, so the previous responder
        // has to come back before the fixture goes.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return call.defaultButton;
        });
        SerialPortListState& lists = SerialPortLists();
        // The source reads the fixture's list whenever ports are listed, so a test changes the
        // ports by assigning to that member and then triggering a refresh.
        lists.source = [this] { return ports; };
        lists.showExcluded = false;
        // Marks the exclusion file as already looked at, so it is not imported. The test for that
        // import clears the flag itself.
        lists.excludeFileChecked = true;
        protocolSetup = ProtocolSetup();
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        log.clear();
        switchLog = &log;
        w->installEventFilter(&spy);
        RegisterConnectionFactories();
        realSerialFactory = FindConnectionType(kConnSerial)->factory;
        ASSERT_TRUE(realSerialFactory);
    }

    void TearDown() override
    {
        // The window goes first, while the log, the recorders and the port source it may still use
        // are in place.
        w.reset();
        switchLog = nullptr;
        lastProtocol = nullptr;
        SetProtocolFactory("GRBL", &MakeGrblProtocol);
        // The transport table is shared by the whole process. Clearing each entry removes the
        // recorders; serial then gets its real factory back, because the next SetUp reads that
        // entry and keeps what it finds as the real one.
        for (int type : {kConnSerial, kConnCDM, kConnUDP, kConnTCP, kConnRelay, kConnLibUSB, kConnHTTP})
            SetConnectionTypeFactory(type, nullptr);
        SetConnectionTypeFactory(kConnSerial, realSerialFactory);
        SerialPortListState& lists = SerialPortLists();
        // The lambda set in SetUp holds a pointer to this fixture, so it must not stay in the
        // shared state after the test.
        lists.source = nullptr;
        lists.showExcluded = false;
        lists.excludeFileChecked = false;
        SetMessageBoxResponder(previousBox);
    }

    // Recording protocol and connections for every transport.
    void UseRecorders()
    {
        // Call this before SetDevices: the factories are consulted when a device becomes current,
        // so a protocol that already exists is not replaced by a recorder.
        ASSERT_TRUE(SetProtocolFactory("GRBL", &MakeSwitchProtocol));
        SetConnectionTypeFactory(kConnSerial, &MakeRecordingConnection<kConnSerial>);
        SetConnectionTypeFactory(kConnCDM, &MakeRecordingConnection<kConnCDM>);
        SetConnectionTypeFactory(kConnUDP, &MakeRecordingConnection<kConnUDP>);
        SetConnectionTypeFactory(kConnTCP, &MakeRecordingConnection<kConnTCP>);
        SetConnectionTypeFactory(kConnRelay, &MakeRecordingConnection<kConnRelay>);
        SetConnectionTypeFactory(kConnLibUSB, &MakeRecordingConnection<kConnLibUSB>);
        SetConnectionTypeFactory(kConnHTTP, &MakeRecordingConnection<kConnHTTP>);
    }

    // Replaces the device list and makes device `index` current.
    void SetDevices(const QList<DeviceSpec>& specs, int index)
    {
        // Cleared before the list, because the list owns the profiles and the current device would
        // otherwise point at a deleted one.
        state.deviceProfile = nullptr;
        state.preferences->DeviceList.clear();
        for (const DeviceSpec& spec : specs) {
            auto d = std::make_unique<DeviceProfile>();
            d->Name = spec.name;
            // The number is the size of the list before this device joins it, so unnamed devices
            // are called "Device 0", "Device 1" and so on by their index.
            d->DisplayName = spec.display.isEmpty() ? QStringLiteral("Device %1").arg(state.preferences->DeviceList.size())
                                                    : spec.display;
            d->ConnectionType = spec.type;
            d->Info = spec.info;
            d->Width = 400;
            d->Height = 300;
            if (!spec.commPort.isEmpty())
                d->SetString("CommPort", spec.commPort);
            state.preferences->DeviceList.push_back(std::move(d));
        }
        Select(index);
    }

    // The chooser keeps the current device over the default: make the one
    // asked for the default and nothing current, as after a fresh start.
    void Select(int index)
    {
        // Cleared first, so afterwards the log holds exactly one change: the teardown of the old
        // pair, the new pair and the start. Because the current device is reset too, selecting the
        // same index again counts as a full change.
        log.clear();
        state.deviceProfile = nullptr;
        state.preferences->DefaultDevice = index;
        w->RefreshDeviceList();
        WaitForProtocolStart();
    }

    // The protocol starts from a timer a moment after its connection was
    // configured.
    void WaitForProtocolStart() { ASSERT_TRUE(WaitUntil([this] { return !w->ProtocolStartPending(); }, 10000)); }

    DeviceProfile* Device(int index) { return state.preferences->DeviceList[size_t(index)].get(); }

    QString StoredPort(int index)
    {
        QString port;
        // The marker separates a profile without the key from one that holds an empty text.
        return Device(index)->GetString("CommPort", port) ? port : QStringLiteral("<none>");
    }

    // The first member, so it is built before the window and outlives it.
    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QList<SerialPortEntry> ports;
    QStringList log;
    QStringList boxes;
    EventSpy spy;
    MessageBoxResponder previousBox;
};

using DeviceActivation = DeviceSwitch;

} // namespace

// ---- activation -------------------------------------------------------------------------------

// The real GRBL protocol on a scripted controller: the device connects once
// per change whether its port is stored or picked from the list.
TEST_F(DeviceActivation, OneConnectionPerChange)
{
    GrblPeer peer;
    QString error;
    ASSERT_TRUE(peer.Open(&error)) << error.toStdString();
    // The protocol factory is left alone here, so the real GRBL protocol talks to the scripted
    // controller; only the making of serial connections is counted on the way.
    SetConnectionTypeFactory(kConnSerial, &MakeCountedSerial);
    struct Case {
        const char* name;
        bool storedPath;
    };
    for (const Case& c : {Case{"stored path", true}, Case{"listed under a ttyUSB name", false}}) {
        ports.clear();
        // The listed name leads to the same pseudo-terminal that the other case stores as a path,
        // so both cases reach one controller by different routes. In this case the window has to
        // pick the port itself.
        if (!c.storedPath)
            ports << Port("ttyUSB0", 0x1a86, 0x7523, peer.SlavePath());
        serialConnectionsMade = 0;
        // Taken for each case, so the check below looks at the increase and does not depend on
        // what the earlier case sent.
        const int idsBefore = peer.Lines().count("$I");
        SetDevices({{"GRBL", "Bench", kConnSerial, "", c.storedPath ? peer.SlavePath() : QString()}}, 0);
        ASSERT_TRUE(state.protocol) << c.name;
        ASSERT_TRUE(peer.WaitForLine("$I", 30000)) << c.name;
        // One connection made to look the device over, one that connects.
        EXPECT_EQ(serialConnectionsMade, 2) << c.name;
        EXPECT_EQ(peer.Lines().count("$I"), idsBefore + 1) << c.name;
        EXPECT_EQ(ui->cbSerialPort->currentText(), c.storedPath ? peer.SlavePath() : QStringLiteral("ttyUSB0"))
            << c.name;
        // The window's own pick is not stored as the device's port.
        EXPECT_EQ(StoredPort(0), c.storedPath ? peer.SlavePath() : QStringLiteral("<none>")) << c.name;
        EXPECT_EQ(w->windowTitle(), "<untitled> - Bench") << c.name;
        EXPECT_EQ(state.workArea.width, 400.0f);
        // Removing the devices must take the protocol with it. This also ends the first case's
        // connection before the second case opens the same pseudo-terminal.
        state.preferences->ClearDeviceList();
        w->RefreshDeviceList();
        EXPECT_FALSE(state.protocol) << c.name;
        // The received text is emptied so that the wait in the next case is not satisfied by the
        // query this case has already seen.
        peer.Pty().ClearReceived();
    }
}

// A list replaced underneath the chooser (the old devices kept alive here,
// so that a stale pointer shows as a wrong answer in every build, not as a
// crash in some): what the change event runs never sees the old device.
TEST_F(DeviceSwitch, TheChangeEventNeverSeesADeviceThatLeftTheList)
{
    UseRecorders();
    SetDevices({{"GRBL", "Shop", kConnTCP, "10.1.1.5"}}, 0);
    ASSERT_TRUE(state.deviceProfile);
    // Moving the list moves the owning pointers but not the profiles, so the current device still
    // points at a living object that is no longer listed. The explicit clear follows because a
    // moved-from container has no promised content.
    Preferences::DeviceProfileList old = std::move(state.preferences->DeviceList);
    state.preferences->DeviceList.clear();
    auto bench = std::make_unique<DeviceProfile>();
    bench->Name = "GRBL";
    bench->DisplayName = "Bench";
    bench->ConnectionType = kConnTCP;
    state.preferences->DeviceList.push_back(std::move(bench));

    // An event filter runs before the window handles the event, so it sees the state exactly as
    // the window's own handler is about to find it.
    struct Check : QObject {
        AppState* state = nullptr;
        QStringList seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (int(event->type()) != int(LaserEventId::DeviceChanged))
                return false;
            const DeviceProfile* current = state->deviceProfile;
            // Starts true when there is no current device, since having none at the time of the
            // event is acceptable; otherwise the loop has to find the same pointer in the list.
            bool listed = !current;
            for (const auto& d : state->preferences->DeviceList)
                listed = listed || d.get() == current;
            seen << (listed ? QStringLiteral("listed or none") : QStringLiteral("a device not in the list"));
            return false;
        }
    } check;
    check.state = &state;
    w->installEventFilter(&check);
    w->RefreshDeviceList();
    w->removeEventFilter(&check);
    // Without at least one event, the comparison below would be zero against zero and prove
    // nothing.
    ASSERT_FALSE(check.seen.isEmpty());
    EXPECT_EQ(check.seen.count("listed or none"), check.seen.size()) << check.seen.join(", ").toStdString();
    EXPECT_EQ(w->windowTitle(), "<untitled> - Bench");
}

TEST_F(DeviceSwitch, AChangeRunsTeardownEventCreateConfigureStartThenRepaintAndLayerList)
{
    UseRecorders();
    SetDevices({{"GRBL", "Shop", kConnTCP, "10.1.1.5"}, {"GRBL", "Bench", kConnTCP, "10.1.1.6"}}, 0);
    // Select empties the log, so the entries checked below belong to the change from Shop to Bench
    // and not to the making of Shop.
    Select(1);
    // The old pair goes and the change is announced before anything new is made.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.mid(0, 2), (QStringList{"protocol gone", "connection gone"}));
    EXPECT_LT(log.indexOf("event 1003"), log.indexOf("protocol made"));
    WaitForProtocolStart();
    EXPECT_EQ(log.count("start"), 1);
    EXPECT_EQ(log.count("configure"), 1);
    const int configured = log.indexOf("configure");
    // The address has to be known before the protocol is given the connection, and the protocol
    // must have its connection before it starts. The three positions in the log hold that order.
    EXPECT_LT(log.indexOf("SetHostAddress 10.1.1.6"), configured);
    EXPECT_LT(configured, log.indexOf("start"));
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"event 1001", "event 1015"}));
    EXPECT_EQ(w->windowTitle(), "<untitled> - Bench");
}

// The protocol starts from the event loop, after the change has returned; a
// device left before then has its protocol deleted unstarted, and only the
// one chosen last starts, after its own connection was configured.
TEST_F(DeviceSwitch, TheProtocolStartsAfterTheChangeAndOnlyForTheDeviceStillChosen)
{
    UseRecorders();
    SetDevices({{"GRBL", "Shop", kConnTCP, "10.1.1.5"}, {"GRBL", "Bench", kConnTCP, "10.1.1.6"}}, 0);
    // Select is not used in this loop because it waits for the start, and the point is to leave
    // the first device before its timer fires. The log is emptied in each round, so after the loop
    // it covers just the change back to Shop.
    for (int index : {1, 0}) {
        state.deviceProfile = nullptr;
        state.preferences->DefaultDevice = index;
        log.clear();
        w->RefreshDeviceList();
        EXPECT_TRUE(w->ProtocolStartPending()) << index;
        EXPECT_EQ(log.count("configure"), 1) << index;
        EXPECT_EQ(log.count("start"), 0) << index;
    }
    // Shop's second protocol was configured, Bench's went unstarted.
    const QStringList beforeStart = log;
    WaitForProtocolStart();
    // The earlier entries must be unchanged and "start" must be the very next one, which shows
    // that nothing else was made, configured or deleted between the change and the start.
    EXPECT_EQ(log.mid(0, beforeStart.size()), beforeStart);
    EXPECT_EQ(log.count("start"), 1);
    EXPECT_EQ(log.mid(beforeStart.size()).value(0), "start");
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"event 1001", "event 1015"}));
    EXPECT_EQ(w->windowTitle(), "<untitled> - Shop");

    // No device any more before the start: nothing is left to start.
    Select(1);
    state.deviceProfile = nullptr;
    state.preferences->DefaultDevice = 0;
    log.clear();
    w->RefreshDeviceList();
    ASSERT_TRUE(w->ProtocolStartPending());
    // Activating no device has to cancel the pending start as well as delete the protocol, or the
    // timer would fire with nothing to start.
    w->ActivateDevice(nullptr, QString(), false);
    EXPECT_FALSE(w->ProtocolStartPending());
    EXPECT_FALSE(state.protocol);
    EXPECT_EQ(log.count("start"), 0);
}

TEST_F(DeviceSwitch, EachConnectionTypeGetsItsAddressOrPort)
{
    UseRecorders();
    QStringList warnings;
    // Qt takes a plain function as message handler, so the lambda cannot capture the list. A
    // static pointer is reachable without a capture and is reset at the end, before the list it
    // points to goes out of scope.
    static QStringList* warningSink = nullptr;
    warningSink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (warningSink)
            warningSink->append(text);
    });
    struct Case {
        const char* name;
        int type;
        quint16 tcpPort;
        QStringList addressCalls;
        bool rescanShown;
        bool comboShown;
    };
    // Relay takes port 5005 for both numbers, TCP takes the protocol's port twice, and UDP takes
    // its local and remote ports. HTTP gets an address alone. TCP without a port gets no address
    // call at all, yet its protocol still starts.
    const Case cases[] = {
        {"relay", kConnRelay, 8080, {"SetPorts 5005 5005", "SetHostAddress 10.0.0.9"}, true, false},
        {"tcp", kConnTCP, 8080, {"SetPorts 8080 8080", "SetHostAddress 10.0.0.9"}, false, false},
        {"tcp without a port", kConnTCP, 0, {}, false, false},
        {"udp", kConnUDP, 8080, {"SetPorts 40200 40201", "SetHostAddress 10.0.0.9 40201"}, false, false},
        {"http", kConnHTTP, 8080, {"SetHostAddress 10.0.0.9"}, false, false},
        {"serial, stored port", kConnSerial, 8080, {"SetDeviceFilter ttyUSB1"}, false, true},
    };
    ports = {Port("ttyUSB0", 0x1a86, 0x7523), Port("ttyUSB1", 0x0403, 0x6001)};
    for (const Case& c : cases) {
        protocolSetup.tcpPort = c.tcpPort;
        warnings.clear();
        // The network address is stored for the serial case too, while the expected calls contain
        // just the device filter: the connection type decides which of the profile's fields is
        // used.
        SetDevices({{"GRBL", "", c.type, "10.0.0.9", c.type == kConnSerial ? "ttyUSB1" : ""}}, 0);
        // What the connection that connected was told.
        QStringList calls;
        // A change may make more than one connection, the first merely to look the device over.
        // Cutting the log at the last one made keeps the calls of the connection that stays.
        for (const QString& line : log.mid(log.lastIndexOf("connection made")))
            if (line.startsWith("Set"))
                calls << line;
        EXPECT_EQ(calls.join(" | ").toStdString(), c.addressCalls.join(" | ").toStdString()) << c.name;
        WaitForProtocolStart();
        EXPECT_EQ(log.count("start"), 1) << c.name;
        EXPECT_EQ(!ui->pbRescan->isHidden(), c.rescanShown) << c.name;
        EXPECT_EQ(!ui->cbSerialPort->isHidden(), c.comboShown) << c.name;
        // The message is expected exactly when the protocol has no TCP port, and so must be absent
        // from the cases that have one, whatever their type.
        const bool logged =
            warnings.contains("Protocol::GetTCPPort() failed - TCP connection unsupported by this protocol object");
        EXPECT_EQ(logged, c.tcpPort == 0) << c.name;
    }
    // The handler belongs to the whole process, so the previous one is put back before the test's
    // local list disappears.
    qInstallMessageHandler(previous);
    warningSink = nullptr;
}

// Re-scan on a relay device: the bridge wizard, in its selection mode, finds
// the bridge again; its address goes into the device, which reconnects
// through it. Cancelled, nothing changes.
TEST_F(DeviceSwitch, RescanKeepsTheBridgeAddressTheWizardFoundAndReconnects)
{
    UseRecorders();
    EXPECT_TRUE(ui->pbRescan->isHidden()) << "no device, no bridge to find";
    SetDevices({{"GRBL", "", kConnRelay, "10.0.0.9", ""}}, 0);
    ASSERT_FALSE(ui->pbRescan->isHidden());
    ASSERT_TRUE(ui->pbRescan->isEnabled()) << ui->pbRescan->toolTip().toStdString();
    // A bridge on this computer with no laser behind it: it takes each
    // connection and closes it.
    QTcpServer bridge;
    // No port is given, so the system picks a free one, and the scan is told below which one it
    // was.
    ASSERT_TRUE(bridge.listen(QHostAddress::LocalHost));
    QObject::connect(&bridge, &QTcpServer::newConnection, [&bridge] {
        while (QTcpSocket* s = bridge.nextPendingConnection()) {
            s->close();
            s->deleteLater();
        }
    });
    bool accept = false;
    QList<int> startPages;
    // Replaces the modal run of the window's dialogs. One function serves both clicks: with accept
    // false it cancels at once, with accept true it scans and takes the row found. A dialog of
    // another kind is rejected.
    w->SetModalDialogRunner([&](QDialog* dialog) {
        auto* wizard = qobject_cast<BridgeDiscoveryWizard*>(dialog);
        if (!wizard)
            return int(QDialog::Rejected);
        EXPECT_TRUE(wizard->RescanMode());
        startPages << wizard->startId();
        if (!accept)
            return int(QDialog::Rejected);
        // Narrows the sweep to the one address and port of the local server, so the outcome does
        // not depend on the network the test runs in.
        wizard->SetTargetSource([&bridge] {
            return QList<NetSweepTarget>{{QHostAddress(QHostAddress::LocalHost), bridge.serverPort()}};
        });
        wizard->show();
        if (!WaitUntil([wizard] { return wizard->ScanFinished(); }, 60000))
            return int(QDialog::Rejected);
        QTreeWidget* rows = wizard->Form()->tvDevices;
        if (rows->topLevelItemCount() != 1)
            return int(QDialog::Rejected);
        rows->setCurrentItem(rows->topLevelItem(0));
        wizard->accept();
        return int(QDialog::Accepted);
    });

    log.clear();
    ui->pbRescan->click();
    EXPECT_EQ(startPages, QList<int>{2});
    EXPECT_EQ(state.deviceProfile->Info, "10.0.0.9");
    EXPECT_FALSE(log.contains("connection made"));

    accept = true;
    log.clear();
    // Set again so that the final check proves this click cleared it and not something earlier.
    SerialPortLists().excludeFileChecked = true;
    ui->pbRescan->click();
    EXPECT_EQ(startPages, (QList<int>{2, 2}));
    // Just the address found by the wizard is stored. The new connection uses the relay's port
    // 5005 as before, not the free port the local server happened to get.
    EXPECT_EQ(state.deviceProfile->Info, "127.0.0.1");
    QStringList calls;
    for (const QString& line : log.mid(log.lastIndexOf("connection made")))
        if (line.startsWith("Set"))
            calls << line;
    EXPECT_EQ(calls, (QStringList{"SetPorts 5005 5005", "SetHostAddress 127.0.0.1"}));
    WaitForProtocolStart();
    EXPECT_EQ(log.count("start"), 1);
    // The once-only import of "PortExclude.txt" is armed again.
    EXPECT_FALSE(SerialPortLists().excludeFileChecked);
}

TEST_F(DeviceSwitch, RawUsbDevicesShowTheirIndexAndStoreTheWholeEntry)
{
    UseRecorders();
    // An id packs the vendor into the upper 16 bits and the product into the lower 16, so this
    // value means vendor 0x1a86 with product 0x7523.
    protocolSetup.usbIds = {0x1a867523u};
    QVector<quint32> asked;
    // Stands in for the USB listing and keeps the ids it was asked for, to show that they came
    // from the protocol. The second entry lacks the bracketed form and must appear in the combo as
    // it is.
    w->SetUsbDeviceLister([&asked](const std::vector<quint32>& ids, QStringList& out) {
        asked = QVector<quint32>(ids.begin(), ids.end());
        out = QStringList{"<2|7>", "odd"};
        return true;
    });
    SetDevices({{"GRBL", "", kConnLibUSB}}, 0);
    EXPECT_EQ(asked, protocolSetup.usbIds);
    EXPECT_EQ(ItemTexts(ui->cbSerialPort), (QStringList{"(Auto)", "PORT #:2", "odd"}));
    log.clear();
    // Item 1 is shown as "PORT #:2", but the whole entry "<2|7>" reaches both the connection and
    // the profile; the shortened label alone would lose the second number.
    ui->cbSerialPort->setCurrentIndex(1); // the user's choice
    EXPECT_TRUE(log.contains("SetDeviceSelection <2|7>"));
    EXPECT_EQ(StoredPort(0), "<2|7>");
    // The first item is the automatic choice. Picking it removes the stored entry instead of
    // storing its label.
    ui->cbSerialPort->setCurrentIndex(0);
    EXPECT_EQ(StoredPort(0), "<none>");
}

TEST_F(DeviceSwitch, ADeviceWithoutProtocolOrTransportLeavesNothingAndKeepsTheControls)
{
    UseRecorders();
    ports = {Port("ttyUSB0", 0x1a86, 0x7523)};
    SetDevices({{"GRBL", "", kConnSerial}}, 0);
    // Filled by a working serial device first, so the check after the failed change can tell
    // controls that were kept from controls that were emptied.
    const QStringList itemsBefore = ItemTexts(ui->cbSerialPort);
    // A transport without a factory behaves like one that is not built in: the device stays in the
    // chooser, but choosing it must leave neither protocol nor connection, and no message box.
    SetConnectionTypeFactory(kConnTCP, nullptr);
    struct Case {
        const char* name;
        DeviceSpec spec;
    };
    // A device of an unknown protocol is not offered by the chooser at all
    // (the devices tests hold that); one whose transport is missing is.
    for (const Case& c : {Case{"transport not built", {"GRBL", "", kConnTCP, "10.0.0.2"}}}) {
        SetDevices({{"GRBL", "", kConnSerial}, c.spec}, 1);
        EXPECT_FALSE(state.protocol) << c.name;
        EXPECT_FALSE(state.connection) << c.name;
        EXPECT_EQ(ItemTexts(ui->cbSerialPort), itemsBefore) << c.name;
        EXPECT_TRUE(boxes.isEmpty()) << c.name;
    }
}

TEST_F(DeviceSwitch, ImportReportNamesBothNamesOnlyOnAClashAsText)
{
    UseRecorders();
    SetDevices({{"GRBL", "Laser", kConnTCP, "10.0.0.2"}, {"GRBL", "Laser <b>(1)</b>", kConnTCP, "10.0.0.3"}}, 0);
    // No default device is set, so the name passed to NoteDeviceImport has to be what selects the
    // device on the next refresh.
    state.preferences->DefaultDevice = -1;
    boxes.clear();
    // The first argument is the name the profile received, the second the name it clashed with; an
    // empty second one drops the note about the counter. Markup characters in the names must reach
    // the box escaped, so they show as text.
    w->NoteDeviceImport("Laser <b>(1)</b>", "Laser <b>");
    w->RefreshDeviceList();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0],
              "Device Profile Imported: <p>The provided device profile has been imported as \"Laser &lt;b&gt;(1)&lt;/b&gt;\" "
              "and is now activated.</p><p>Note: A counter has been appended to your device name because "
              "\"Laser &lt;b&gt;\" already exists. </p>");
    EXPECT_EQ(state.deviceProfile, Device(1));
    boxes.clear();
    w->NoteDeviceImport("Laser", QString());
    w->RefreshDeviceList();
    EXPECT_EQ(state.deviceProfile, Device(0));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "Device Profile Imported: <p>The provided device profile has been imported as \"Laser\" and is "
                        "now activated.</p>");
    // Reported once.
    boxes.clear();
    w->RefreshDeviceList();
    EXPECT_TRUE(boxes.isEmpty());
}

// ---- the port combo ----------------------------------------------------------------------------

TEST_F(DeviceSwitch, PortListAndMenuFollowTheDeviceThePortsAndTheExclusions)
{
    UseRecorders();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A pseudo-terminal stand-in and a by-id link to a listed port's node.
    const QString loose = dir.filePath("pts7");
    const QString node = dir.filePath("ttyUSB0");
    // Plain empty files are enough here, because the recorders do not open the port; the paths
    // merely have to exist.
    for (const QString& path : {loose, node}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString link = dir.filePath("usb-1a86-if00");
    // The link leads to the node listed as ttyUSB0, so a stored link must select that item and not
    // add a separate entry for its own path.
    ASSERT_TRUE(QFile::link(node, link));

    QStringList menuTexts;
    // Collects the texts the menu would show and chooses nothing, so looking at the menu does not
    // alter the exclusions.
    w->SetPopupMenuRunner([&menuTexts](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* a : menu.actions())
            menuTexts << a->text();
        return nullptr;
    });
    // One port of each kind: built-in without ids, two USB ports with ids, and a pseudo-terminal
    // name. The last, pts3, is missing from every expected list and must be filtered out.
    const QList<SerialPortEntry> standard = {Port("ttyS0"), Port("ttyUSB0", 0x1a86, 0x7523, node),
                                             Port("ttyUSB1", 0x0403, 0x6001), Port("pts3")};
    struct Case {
        const char* name;
        bool findsPort;
        QVector<quint32> ids;
        QString stored;
        QStringList excludes;
        bool showExcluded;
        QStringList items;
        QString current;
        QStringList menu;
    };
    // The first item reads "(Auto)" when the protocol finds its port and "(Choose)" otherwise. The
    // menu acts on the current item, and its entry for showing or hiding appears when exclusions
    // exist. The id 0x04036001 matches vendor 0x0403 with product 0x6001, which leaves ttyUSB1
    // alone.
    const Case cases[] = {
        {"no ids: ports with USB ids first, then the others", false, {}, "", {}, false,
         {"(Choose)", "ttyUSB0", "ttyUSB1", "ttyS0"}, "ttyUSB0", {"Exclude ttyUSB0"}},
        {"a protocol that finds its port", true, {}, "", {}, false,
         {"(Auto)", "ttyUSB0", "ttyUSB1", "ttyS0"}, "(Auto)", {"Exclude (Auto)"}},
        {"only ports with a listed id", false, {0x04036001u}, "", {}, false, {"(Choose)", "ttyUSB1"}, "ttyUSB1",
         {"Exclude ttyUSB1"}},
        {"a stored port", false, {}, "ttyS0", {}, false, {"(Choose)", "ttyUSB0", "ttyUSB1", "ttyS0"}, "ttyS0",
         {"Exclude ttyS0"}},
        {"a stored path no port leads to", false, {}, loose, {}, false,
         {"(Choose)", "ttyUSB0", "ttyUSB1", "ttyS0", loose}, loose, {"Exclude " + loose}},
        {"a stored link to a listed port", false, {}, link, {}, false, {"(Choose)", "ttyUSB0", "ttyUSB1", "ttyS0"},
         "ttyUSB0", {"Exclude ttyUSB0"}},
        {"an excluded port", false, {}, "", {"ttyUSB0"}, false, {"(Choose)", "ttyUSB1", "ttyS0"}, "ttyUSB1",
         {"Exclude ttyUSB1", "Show Excluded"}},
        {"excluded ports shown", false, {}, "", {"ttyUSB0"}, true, {"(Choose)", "ttyUSB0", "ttyUSB1", "ttyS0"},
         "ttyUSB0", {"Include ttyUSB0", "Hide Excluded"}},
        {"no ports", false, {}, "", {}, false, {"(Choose)"}, "(Choose)", {}},
    };
    for (const Case& c : cases) {
        // This case is recognised by its name, so renaming it in the table would give it the
        // standard ports.
        ports = QString(c.name) == "no ports" ? QList<SerialPortEntry>() : standard;
        // The protocol settings, exclusions and ports must be in place before SetDevices, which
        // makes the protocol and fills the combo in one go.
        protocolSetup.findsPort = c.findsPort;
        protocolSetup.usbIds = c.ids;
        state.preferences->SerialPortExcludes = c.excludes;
        SerialPortLists().showExcluded = c.showExcluded;
        SetDevices({{"GRBL", "", kConnSerial, "", c.stored}}, 0);
        EXPECT_EQ(ItemTexts(ui->cbSerialPort), c.items) << c.name;
        EXPECT_EQ(ui->cbSerialPort->currentText(), c.current) << c.name;
        EXPECT_FALSE(ui->cbSerialPort->isHidden()) << c.name;
        menuTexts.clear();
        QMetaObject::invokeMethod(w.get(), "on_cbSerialPort_customContextMenuRequested", Qt::DirectConnection,
                                  Q_ARG(QPoint, QPoint(2, 2)));
        EXPECT_EQ(menuTexts, c.menu) << c.name;
    }
    // A network device hides the combo and has no menu.
    SetDevices({{"GRBL", "", kConnTCP, "10.0.0.2"}}, 0);
    // The menu slot is still called for a network device and has to return without running a menu.
    EXPECT_TRUE(ui->cbSerialPort->isHidden());
    menuTexts.clear();
    QMetaObject::invokeMethod(w.get(), "on_cbSerialPort_customContextMenuRequested", Qt::DirectConnection,
                              Q_ARG(QPoint, QPoint(2, 2)));
    EXPECT_TRUE(menuTexts.isEmpty());
}

TEST_F(DeviceSwitch, OnlyTheUsersChoiceIsStoredAsThePort)
{
    UseRecorders();
    ports = {Port("ttyUSB0", 0x1a86, 0x7523), Port("ttyUSB1", 0x0403, 0x6001)};
    SetDevices({{"GRBL", "", kConnSerial}}, 0);
    // The window picked the first port and connected to it, storing nothing.
    EXPECT_TRUE(log.contains("SetDeviceFilter ttyUSB0"));
    EXPECT_EQ(StoredPort(0), "<none>");
    log.clear();
    // Index 2 is ttyUSB1, after the placeholder and ttyUSB0. A change of index outside the
    // window's own refresh counts as the user's choice, so it is stored and the device reconnects
    // once.
    ui->cbSerialPort->setCurrentIndex(2);
    WaitForProtocolStart();
    EXPECT_EQ(log.count("start"), 1);
    EXPECT_TRUE(log.contains("SetDeviceFilter ttyUSB1"));
    EXPECT_EQ(StoredPort(0), "ttyUSB1");
    // "(Auto)" removes the stored port.
    protocolSetup.findsPort = true;
    // A new protocol is needed for the first item to become "(Auto)". The port stored above is
    // still selected, so moving to index 0 is a real change of the combo.
    Select(0);
    ASSERT_EQ(ui->cbSerialPort->currentText(), "ttyUSB1");
    ui->cbSerialPort->setCurrentIndex(0);
    EXPECT_EQ(StoredPort(0), "<none>");
    // Started with the machine off: nothing listed, nothing stored, and the
    // placeholder is never opened as a port: the device waits for one.
    protocolSetup.findsPort = false;
    ports.clear();
    Select(0);
    EXPECT_EQ(ui->cbSerialPort->currentText(), "(Choose)");
    EXPECT_EQ(StoredPort(0), "<none>");
    WaitForProtocolStart();
    // With no port there is nothing to connect to, so no start is scheduled and the wait before
    // this line has nothing to wait for.
    EXPECT_EQ(log.count("start"), 0) << log.join('|').toStdString();
    EXPECT_TRUE(log.filter("(Choose)").isEmpty()) << log.join('|').toStdString();
}

TEST_F(DeviceSwitch, ExcludingTheCurrentPortReconnectsWithoutIt)
{
    UseRecorders();
    ports = {Port("ttyUSB0", 0x1a86, 0x7523), Port("ttyUSB1", 0x0403, 0x6001)};
    QString pick;
    // Runs the menu by choosing the action whose text equals pick. When the menu has no such
    // action it returns null, as if the user had dismissed it.
    w->SetPopupMenuRunner([&pick](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == pick)
                return a;
        return nullptr;
    });
    SetDevices({{"GRBL", "", kConnSerial}}, 0);
    const auto menu = [this] {
        log.clear();
        QMetaObject::invokeMethod(w.get(), "on_cbSerialPort_customContextMenuRequested", Qt::DirectConnection,
                                  Q_ARG(QPoint, QPoint(2, 2)));
    };
    pick = "Exclude ttyUSB0";
    menu();
    // The exclusion is stored by port name, the current port disappears from the list, and the
    // device moves on to the next one through a complete change: the old protocol goes and a new
    // connection gets ttyUSB1.
    EXPECT_EQ(state.preferences->SerialPortExcludes, QStringList{"ttyUSB0"});
    EXPECT_EQ(ItemTexts(ui->cbSerialPort), (QStringList{"(Choose)", "ttyUSB1"}));
    EXPECT_TRUE(log.contains("protocol gone"));
    EXPECT_TRUE(log.contains("SetDeviceFilter ttyUSB1"));
    WaitForProtocolStart();
    EXPECT_EQ(log.count("start"), 1);
    pick = "Show Excluded";
    menu();
    EXPECT_EQ(ItemTexts(ui->cbSerialPort), (QStringList{"(Choose)", "ttyUSB0", "ttyUSB1"}));
    // The menu offers to include or exclude the current item, so the excluded port has to be
    // selected before "Include ttyUSB0" exists.
    ui->cbSerialPort->setCurrentIndex(1);
    pick = "Include ttyUSB0";
    menu();
    EXPECT_TRUE(state.preferences->SerialPortExcludes.isEmpty());
    // Removing the last exclusion also switches the display of excluded ports off. The list stays
    // the same, now because ttyUSB0 is an ordinary port again.
    EXPECT_FALSE(SerialPortLists().showExcluded.load());
    EXPECT_EQ(ItemTexts(ui->cbSerialPort), (QStringList{"(Choose)", "ttyUSB0", "ttyUSB1"}));
}

TEST_F(DeviceSwitch, PortExcludeFileIsImportedOncePerClearedFlag)
{
    UseRecorders();
    ports = {Port("ttyUSB0", 0x1a86, 0x7523), Port("ttyUSB1", 0x0403, 0x6001)};
    const QString file = GetSettingsFolder() + "/PortExclude.txt";
    const auto write = [&file](const QByteArray& text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write("ttyUSB1\n");
    // Cleared before the device is chosen, since the import happens while the port list is being
    // built. Afterwards the file carries the ending ".old", so it is not there to be read again.
    SerialPortLists().excludeFileChecked = false;
    SetDevices({{"GRBL", "", kConnSerial}}, 0);
    EXPECT_EQ(ItemTexts(ui->cbSerialPort), (QStringList{"(Choose)", "ttyUSB0"}));
    EXPECT_TRUE(QFile::exists(file + ".old"));
    // A new file waits until the flag is cleared again.
    write("ttyUSB0\n");
    Select(0);
    EXPECT_EQ(ItemTexts(ui->cbSerialPort), (QStringList{"(Choose)", "ttyUSB0"}));
    // Opening the menu of the Devices button clears the flag and refreshes the ports. The new file
    // is then imported, and its entry is added to the earlier one, which leaves no port listed.
    QMetaObject::invokeMethod(w.get(), "on_pbDevices_customContextMenuRequested", Qt::DirectConnection,
                              Q_ARG(QPoint, QPoint(1, 1)));
    EXPECT_EQ(ItemTexts(ui->cbSerialPort), (QStringList{"(Choose)"}));
    EXPECT_EQ(state.preferences->SerialPortExcludes, (QStringList{"ttyUSB1", "ttyUSB0"}));
}

// ---- print and cut -------------------------------------------------------------------------------

class PrintAndCut : public DeviceSwitch
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the window, the state and the factories must exist
        // before a device is chosen and shapes are added.
        DeviceSwitch::SetUp();
        UseRecorders();
        SetDevices({{"GRBL", "Bench", kConnTCP, "10.0.0.2"}}, 0);
        ASSERT_TRUE(lastProtocol);
        first = AddRect(100, 100);
        second = AddRect(200, 100);
    }

    RectShape* AddRect(float cx, float cy)
    {
        auto rect = std::make_unique<RectShape>(10.0f, 10.0f, 0.0f);
        rect->Translate(Point2(cx, cy));
        // The plain pointer is taken before ownership moves to the document. It stays usable as
        // long as the document keeps the shape.
        RectShape* r = rect.get();
        state.document->AddShape(std::move(rect), true);
        return r;
    }

    // Sets a target with the head at (x, y).
    void SetTarget(QAction* action, Shape* shape, float x, float y)
    {
        // A target joins two points: the centre of the selected shape in the design and the
        // position the protocol reports for the head. Both must be set before the action is
        // triggered, because it reads them at that moment.
        w->SetSelection({shape});
        lastProtocol->position[0] = x;
        lastProtocol->position[1] = y;
        action->trigger();
    }

    void SetTargets(const Point2& head1, const Point2& head2)
    {
        SetTarget(ui->actionSet_First_Target_Position, first, head1.x, head1.y);
        SetTarget(ui->actionSet_Second_Target_Position, second, head2.x, head2.y);
    }

    Point2 D1() const { return w->Targets()->First().centre; }
    Point2 D2() const { return w->Targets()->Second().centre; }
    Point2 Map(const Point2& p) const { return w->OutputTransform().Map(p); }

    RectShape* first = nullptr;
    RectShape* second = nullptr;
};

// A macro and not a function, so that a failure is reported at the line of the test. The point is
// stored once, so the argument is not evaluated twice, and the loop form makes it act as a single
// statement after an if.
#define EXPECT_NEAR_POINT(p, ex, ey)                                                                                   \
    do {                                                                                                               \
        const Point2 point_ = (p);                                                                                     \
        EXPECT_NEAR(point_.x, (ex), 1e-3);                                                                             \
        EXPECT_NEAR(point_.y, (ey), 1e-3);                                                                             \
    } while (0)

TEST_F(PrintAndCut, FirstTargetLandsOnHead)
{
    struct Case {
        const char* name;
        Point2 head1, head2; // the design points are (100, 100) and (200, 100)
        bool scaled;
        bool processOffset;
        Point2 d2Lands; // where the second design point goes
    };
    // The design points are 100 apart. In the 50 % cases the heads are 50 apart: scaled, the
    // second point lands on its head at (100, 50); unscaled, the length of 100 is kept along the
    // same direction and it lands at (150, 50).
    const Case cases[] = {
        {"shifted by (10, 5), scaled", {110, 105}, {210, 105}, true, false, {210, 105}},
        {"shifted by (10, 5), unscaled", {110, 105}, {210, 105}, false, false, {210, 105}},
        {"turned 90 degrees", {50, 50}, {50, 150}, false, false, {50, 150}},
        {"printed at 50 %, scaled", {50, 50}, {100, 50}, true, false, {100, 50}},
        {"printed at 50 %, unscaled", {50, 50}, {100, 50}, false, false, {150, 50}},
        {"process offset", {110, 105}, {210, 105}, true, true, {210, 105}},
    };
    for (const Case& c : cases) {
        DeviceProfile* device = state.deviceProfile;
        // With an offset of (3, -2) the recorded point differs from the head position, but the
        // mapped result must be the same as in the first case: the offset has to cancel out.
        device->EnableProcessOffset = c.processOffset;
        device->ProcessOffsetX = c.processOffset ? 3 : 0;
        device->ProcessOffsetY = c.processOffset ? -2 : 0;
        // Targets and the checked alignment belong to the window and carry over, so each case
        // starts from a reset.
        ui->actionReset_Print_Cut->trigger();
        SetTargets(c.head1, c.head2);
        ASSERT_TRUE(w->Targets()->BothValid()) << c.name;
        ASSERT_EQ(D1().x, 100.0f);
        ASSERT_EQ(D2().x, 200.0f);
        // Set to another origin first, so that the value 2 found at the end shows that the
        // alignment changed it.
        ui->cbCutOrigin->setCurrentIndex(ui->cbCutOrigin->findData(0));
        (c.scaled ? ui->actionAlign_Output_to_Targets : ui->actionAlign_Output_to_Targets_no_scaling)->trigger();
        // The first design point lands on the head position it was set with
        // (the recorded point plus the process offset), the second in the
        // direction of the second head position.
        EXPECT_NEAR_POINT(Map(D1()), c.head1.x, c.head1.y);
        EXPECT_NEAR_POINT(Map(D2()), c.d2Lands.x, c.d2Lands.y);
        EXPECT_TRUE(ui->lsLaserStatus->PrintAndCut()) << c.name;
        EXPECT_EQ(w->GetCutOrigin(), 2) << c.name;
    }
}

TEST_F(PrintAndCut, UnscaledWinsAndResetOrADeviceChangeClearsTheAlignment)
{
    SetTargets({50, 50}, {100, 50});
    ui->actionAlign_Output_to_Targets->trigger();
    EXPECT_NEAR_POINT(Map(D2()), 100, 50);
    // Triggered while the scaled alignment is active: it must take over and uncheck the other
    // action. The second point then moves from x = 100 to x = 150, because the full design length
    // of 100 is kept from x = 50.
    ui->actionAlign_Output_to_Targets_no_scaling->trigger();
    EXPECT_TRUE(ui->actionAlign_Output_to_Targets_no_scaling->isChecked());
    EXPECT_FALSE(ui->actionAlign_Output_to_Targets->isChecked());
    EXPECT_NEAR_POINT(Map(D2()), 150, 50);

    // Re-setting a target that fails unchecks both actions and clears the tag.
    lastProtocol->positionAnswer = false;
    // The head position cannot be read, so the first target is lost. An alignment needs both
    // targets, and the old one must not stay in force.
    SetTarget(ui->actionSet_First_Target_Position, first, 0, 0);
    lastProtocol->positionAnswer = true;
    EXPECT_FALSE(ui->actionAlign_Output_to_Targets_no_scaling->isChecked());
    EXPECT_FALSE(ui->lsLaserStatus->PrintAndCut());
    EXPECT_TRUE(w->OutputTransform().IsIdentity());

    SetTargets({50, 50}, {100, 50});
    ui->actionAlign_Output_to_Targets->trigger();
    ASSERT_FALSE(w->OutputTransform().IsIdentity());
    // Selecting the same device again still runs a complete change, and that is enough to drop
    // targets, alignment and status tag. It also replaces the protocol, so lastProtocol points at
    // a new object from here on.
    Select(0);
    EXPECT_TRUE(w->OutputTransform().IsIdentity());
    EXPECT_FALSE(w->Targets()->First().valid);
    EXPECT_FALSE(ui->actionAlign_Output_to_Targets->isChecked());
    EXPECT_FALSE(ui->lsLaserStatus->PrintAndCut());
}

TEST_F(PrintAndCut, TargetsOnOnePointOrOneHeadPositionAlignNothing)
{
    for (int which = 0; which < 2; ++which) {
        SetTargets({50, 50}, {100, 50});
        ui->actionAlign_Output_to_Targets->trigger();
        // Makes sure an alignment is active first; without it, the identity found below would not
        // show that anything was cleared.
        ASSERT_TRUE(ui->actionAlign_Output_to_Targets->isChecked());
        // The first target moved onto the second's shape and head position
        // (both vectors zero), or onto the second's head only.
        SetTarget(ui->actionSet_First_Target_Position, which == 0 ? second : first, 100, 50);
        const Matrix2x3& m = w->OutputTransform();
        EXPECT_TRUE(m.IsIdentity()) << which;
        // A scale or direction computed from a zero distance would give values that are not
        // finite, and those would go straight into the output positions.
        EXPECT_TRUE(std::isfinite(m.Map(D1()).x)) << which;
        EXPECT_FALSE(ui->actionAlign_Output_to_Targets->isChecked()) << which;
        EXPECT_FALSE(ui->lsLaserStatus->PrintAndCut()) << which;
        ui->actionReset_Print_Cut->trigger();
    }
}

TEST_F(PrintAndCut, SecondTargetRefusals)
{
    struct Case {
        const char* name;
        bool sameShape;
        Point2 head2;
        QString box;
    };
    // The heads are compared with the first target at (50, 50). No movement and a movement of 0.5
    // are both refused, but with different messages, while the same shape is refused even though
    // the head has moved 50.
    const Case cases[] = {
        {"same shape", true, {100, 50}, "Target Set Failed: You need to select a different target for the second position"},
        {"laser not moved", false, {50, 50}, "Target Set Failed: You must move the laser to the location of the second target"},
        {"too close", false, {50.5f, 50}, "Target Set Failed: Insufficient separation between targets"},
    };
    for (const Case& c : cases) {
        ui->actionReset_Print_Cut->trigger();
        SetTarget(ui->actionSet_First_Target_Position, first, 50, 50);
        // Cleared after the first target is set, so the list holds just what the second one
        // caused.
        boxes.clear();
        SetTarget(ui->actionSet_Second_Target_Position, c.sameShape ? first : second, c.head2.x, c.head2.y);
        EXPECT_EQ(boxes, QStringList{c.box}) << c.name;
        // Triggering a checkable action checks it by itself, so the refusal has to uncheck it
        // again.
        EXPECT_FALSE(ui->actionSet_Second_Target_Position->isChecked()) << c.name;
        EXPECT_FALSE(w->Targets()->Second().valid) << c.name;
    }
}

TEST_F(DeviceSwitch, EnabledModesShowWhatIsOnAndTogglePanelsRestoresThem)
{
    UseRecorders();
    protocolSetup.answers = {{"SupportsRotarySetup", true}, {"SupportsCylinderCorrection", true}};
    SetDevices({{"GRBL", "", kConnTCP, "10.0.0.2"}}, 0);
    auto* label = w->findChild<QLabel*>("modesLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "");
    // Changed directly in the protocol, which tells nobody. The slot called next is used because
    // it refreshes the label.
    lastProtocol->rotaryOn = true;
    QMetaObject::invokeMethod(w.get(), "on_actionReset_Print_Cut_triggered", Qt::DirectConnection);
    EXPECT_EQ(label->text(), "Enabled Mode(s): Rotary");
    EXPECT_EQ(label->styleSheet(), "background-color : rgba(0, 255, 0, 32)");

    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Records the panels that are visible now, since some may be hidden for their own reasons and
    // must not be expected back. isVisible() is true only once the window itself is shown, hence
    // the wait above.
    QList<QDockWidget*> shown;
    for (QDockWidget* d : w->findChildren<QDockWidget*>())
        if (d->isVisible())
            shown << d;
    ASSERT_FALSE(shown.isEmpty());
    ui->actionToggle_Side_Panels->trigger();
    for (QDockWidget* d : shown)
        EXPECT_FALSE(d->isVisible()) << d->objectName().toStdString();
    // A device change shows them again.
    Select(0);
    for (QDockWidget* d : shown)
        EXPECT_TRUE(d->isVisible()) << d->objectName().toStdString();
}

// Once the window is on screen, a device change makes the device's own cut
// library current, and a device without one leaves no library current.
TEST_F(DeviceSwitch, TheDevicesOwnLibraryFollowsAChange)
{
    UseRecorders();
    const QString shop = QStringLiteral(KX_SOURCE_DIR "/tests/cutlib_model/data/shop.ckx");
    SetDevices({{"GRBL", "Plain", kConnTCP, "10.0.0.2"}, {"GRBL", "Shop", kConnTCP, "10.0.0.3"}}, 0);
    // Set after the profiles are made and before Select(1), since the path is read when the device
    // becomes current.
    Device(1)->LastDevLibraryPath = shop;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* dock = w->findChild<CutLibraryWidget*>();
    ASSERT_TRUE(dock);
    Select(1);
    // Canonical paths are compared because the source folder may contain links or relative parts
    // that give one file two spellings.
    EXPECT_EQ(QFileInfo(state.cutLibrary->GetFilePath()).canonicalFilePath(), QFileInfo(shop).canonicalFilePath());
    Select(0);
    EXPECT_TRUE(state.cutLibrary->GetFilePath().isEmpty());
}

TEST_F(DeviceSwitch, RotaryStateMirrorAndLaserFireFollowTheNewProtocol)
{
    UseRecorders();
    SetDevices({{"GRBL", "", kConnTCP, "10.0.0.2"}}, 0);
    // These settings live in the profile. The loop below uses Select and not SetDevices, so the
    // profile and its settings last through the cases while the protocol is made anew.
    Device(0)->SetBool("mirrorRotaryOutput", true);
    Device(0)->SetBool("LaserFire_Enable", true);
    Device(0)->SetBool("LaserFrame_Enable", true);
    struct Case {
        const char* name;
        bool rotarySetup, rotaryOn, showOnMain, simple, testFire;
        bool mirrored;   // output mirrored for the rotary
        int rotaryBox;   // -1: left as it was
    };
    // In this order: the second case finds the mirror on.
    const Case cases[] = {
        {"rotary on, mirror asked", true, true, true, false, true, true, 1},
        {"no rotary set-up", false, true, true, false, true, false, -1},
        {"rotary off", true, false, true, false, false, false, 0},
        {"rotary not on the main window", true, true, false, false, false, true, -1},
        {"beginner mode", true, true, true, true, false, true, -1},
    };
    for (const Case& c : cases) {
        // Mirroring needs the set-up support, the rotary switched on and the profile's setting.
        // Showing the rotary on the main window and beginner mode affect the check box alone.
        protocolSetup.answers = {{"SupportsRotarySetup", c.rotarySetup}, {"SupportsTestFire", c.testFire}};
        protocolSetup.rotaryOn = c.rotaryOn;
        state.preferences->ShowRotaryOnMain = c.showOnMain;
        state.preferences->SimpleMode = c.simple;
        // A box state the change must leave alone unless it shows the rotary.
        const bool before = !c.rotaryOn;
        {
            // Without the blocker, preparing the box would run the window's handler and switch the
            // rotary in the old protocol.
            const QSignalBlocker quiet(ui->cbRotaryEnabled);
            ui->cbRotaryEnabled->setChecked(before);
        }
        Select(0);
        // The bed is 300 high, so a mirrored y of 10 becomes 300 - 10 = 290; unmirrored it stays
        // 10.
        const Point2 p = w->OutputTransform().Map(Point2(10, 10));
        EXPECT_EQ(p.y, c.mirrored ? 290.0f : 10.0f) << c.name;
        EXPECT_EQ(ui->lsLaserStatus->MirrorOutput(), c.mirrored) << c.name;
        // The box was set to the opposite of the protocol's rotary state, so a box that follows
        // the protocol must have flipped, and one that is to be left alone must still show the
        // prepared value.
        EXPECT_EQ(ui->cbRotaryEnabled->isChecked(), c.rotaryBox < 0 ? before : c.rotaryBox == 1) << c.name;
        // Framing with the laser on needs a protocol that can test fire.
        EXPECT_EQ(w->LaserFrameEnabled(), c.testFire) << c.name;
    }
}

// Mirrored rotary output has one owner: the transform the job goes out
// through and the status line's "(Mirror output)" agree after a new
// project, an opened one, and the rotary switched off and on again.
TEST_F(DeviceSwitch, MirroredRotaryOutputHoldsThroughNewAndOpenedProjects)
{
    UseRecorders();
    protocolSetup.answers = {{"SupportsRotarySetup", true}};
    protocolSetup.rotaryOn = true;
    state.preferences->ShowRotaryOnMain = true;
    SetDevices({{"GRBL", "", kConnTCP, "10.0.0.2"}}, 0);
    // The profile was made current before this setting existed, so the device is selected again to
    // apply it.
    Device(0)->SetBool("mirrorRotaryOutput", true);
    Select(0);
    const QString project = QStringLiteral(KX_SOURCE_DIR "/tests/app/data/rectcircle.kstx2");
    // Answers each file dialog with the project path, so opening needs no user. It refers to local
    // variables and is therefore removed at the end of the test.
    SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{project}; });
    QString opened;
    struct Step {
        const char* name;
        std::function<void()> act;
        bool mirrored;
    };
    // The steps build on one another: each starts from the window as the previous one left it, so
    // their order is part of the test.
    const Step steps[] = {
        {"device chosen", [] {}, true},
        {"new project", [&] { ui->action_New->trigger(); }, true},
        {"opened project",
         [&] {
             ui->action_Open->trigger();
             // Read right after opening, because the new project in a later step would replace the
             // path.
             opened = state.document->projectPath;
         },
         true},
        {"rotary off", [&] { ui->cbRotaryEnabled->click(); }, false},
        {"rotary on", [&] { ui->cbRotaryEnabled->click(); }, true},
        {"new project after", [&] { ui->action_New->trigger(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(w->OutputTransform().Map(Point2(10, 10)).y, step.mirrored ? 290.0f : 10.0f);
        EXPECT_EQ(ui->lsLaserStatus->MirrorOutput(), step.mirrored);
        EXPECT_EQ(ui->lsLaserStatus->Text().contains("(Mirror output)"), step.mirrored);
    }
    SetFileDialogResponder(nullptr);
    EXPECT_EQ(opened, project) << "the project was opened";
    // A question about unsaved changes or an error on opening would have been answered silently by
    // the responder, so the record of boxes has to be empty.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

TEST_F(DeviceSwitch, AGalvoDevicePollsItsInputsUntilTheNextChange)
{
    UseRecorders();
    protocolSetup.answers = {{"IsGalvo", true}};
    SetDevices({{"GRBL", "", kConnTCP, "10.0.0.2"}}, 0);
    EXPECT_TRUE(w->GalvoInputTimerRunning());
    // Without the entry, the next protocol no longer answers as a galvo. The old one keeps its
    // copied answers, so the timer stops as a result of the device change and not of this line.
    protocolSetup.answers.clear();
    Select(0);
    EXPECT_FALSE(w->GalvoInputTimerRunning());
}

TEST_F(DeviceSwitch, GalvoToolsShowOnlyForAGalvoDevice)
{
    QAction* repeat = ui->actionRepeat_Marking;
    // A menu is shown or hidden through the action that stands for it in its parent menu, so that
    // action is what gets checked.
    QAction* lens = ui->menuCalibrate_Galvo_Lens->menuAction();
    // No device at all: neither is offered.
    EXPECT_FALSE(repeat->isVisible());
    EXPECT_FALSE(lens->isVisible());
    UseRecorders();
    protocolSetup.answers = {{"IsGalvo", true}};
    SetDevices({{"GRBL", "", kConnTCP, "10.0.0.2"}}, 0);
    EXPECT_TRUE(repeat->isVisible());
    EXPECT_TRUE(repeat->isEnabled());
    EXPECT_TRUE(lens->isVisible());
    EXPECT_TRUE(lens->isEnabled());
    protocolSetup.answers.clear();
    Select(0);
    EXPECT_FALSE(repeat->isVisible());
    EXPECT_FALSE(lens->isVisible());
}

// What a new user's port box does: USB ports first and by their stable
// names, never a built-in port picked on its own, and a typed path taken.
TEST_F(DeviceSwitch, TheWindowNeverPicksABuiltInPortAndTakesATypedPath)
{
    UseRecorders();
    SerialPortEntry usb = Port("ttyUSB0", 0x0403, 0x6001);
    // A port with a stable name is labelled with both, as "ttyUSB0 (stable name)", and the current
    // text of the combo is that whole label.
    usb.stableName = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    struct Case
    {
        const char* name;
        QList<SerialPortEntry> ports;
        QStringList items;
        QString current;
    };
    // ttyS0 counts as built-in and is not picked even when it is the sole kind of port. ttyACM0
    // reports no ids either, but its name is enough for it to be chosen although it comes after
    // ttyS0 in the list.
    const Case cases[] = {
        {"only built-in ports: none is picked", {Port("ttyS0"), Port("ttyS1")}, {"(Choose)", "ttyS0", "ttyS1"},
         "(Choose)"},
        {"a USB port beside: it is picked, by its stable name",
         {Port("ttyS0"), usb},
         {"(Choose)", "ttyUSB0 (usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)", "ttyS0"},
         "ttyUSB0 (usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)"},
        {"an ACM port without ids", {Port("ttyS0"), Port("ttyACM0")}, {"(Choose)", "ttyS0", "ttyACM0"}, "ttyACM0"},
    };
    for (const Case& c : cases) {
        ports = c.ports;
        log.clear();
        SetDevices({{"GRBL", "", kConnSerial}}, 0);
        EXPECT_EQ(ItemTexts(ui->cbSerialPort), c.items) << c.name;
        EXPECT_EQ(ui->cbSerialPort->currentText(), c.current) << c.name;
        EXPECT_EQ(log.contains("SetDeviceFilter ttyS0"), false) << c.name;
    }

    // A path typed into the box is taken like a chosen port and stored.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString typed = dir.filePath("ttyUSB9");
    QFile node(typed);
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    ports = {Port("ttyS0")};
    SetDevices({{"GRBL", "", kConnSerial}}, 0);
    ASSERT_TRUE(ui->cbSerialPort->isEditable());
    log.clear();
    // Setting the text from code does not count as typing in QLineEdit, and editingFinished is not
    // sent by itself, so the signal is emitted by hand to stand for the Enter key.
    ui->cbSerialPort->lineEdit()->setText(typed);
    emit ui->cbSerialPort->lineEdit()->editingFinished();
    WaitForProtocolStart();
    EXPECT_TRUE(log.contains("SetDeviceFilter " + typed)) << log.join("|").toStdString();
    EXPECT_EQ(StoredPort(0), typed);
    EXPECT_EQ(ui->cbSerialPort->currentText(), typed);
    // The same path typed again: nothing while the machine is connected;
    // once the link is lost, it connects anew (but not when the box is only
    // left). Choosing the same item does the same.
    const auto typeAgain = [&] {
        // Real key presses are used here because they mark the text as edited by the user. That is
        // what separates typing the same path again from merely leaving the box.
        ui->cbSerialPort->lineEdit()->clear();
        QTest::keyClicks(ui->cbSerialPort->lineEdit(), typed);
        emit ui->cbSerialPort->lineEdit()->editingFinished();
    };
    log.clear();
    typeAgain();
    WaitForProtocolStart();
    EXPECT_FALSE(log.contains("start")) << log.join("|").toStdString();
    ASSERT_NE(lastProtocol, nullptr);
    // Simulates a lost link: the protocol object stays, but now answers that it is not connected.
    lastProtocol->answers["IsConnected"] = false;
    emit ui->cbSerialPort->lineEdit()->editingFinished();
    WaitForProtocolStart();
    EXPECT_FALSE(log.contains("start")) << "leaving the box reconnected";
    typeAgain();
    EXPECT_TRUE(log.contains("SetDeviceFilter " + typed)) << log.join("|").toStdString();
    WaitForProtocolStart();
    EXPECT_EQ(log.count("start"), 1) << log.join("|").toStdString();
    log.clear();
    // The reconnection made a new protocol with fresh answers, so the lost link has to be set
    // again on the new object.
    lastProtocol->answers["IsConnected"] = false;
    QApplication::processEvents();
    // Choosing the item that is already current does not change the index, so this signal is the
    // one that reports such a choice.
    emit ui->cbSerialPort->activated(ui->cbSerialPort->currentIndex());
    WaitForProtocolStart();
    EXPECT_EQ(log.count("start"), 1) << log.join("|").toStdString();
    // Words that are no port are refused, and the box shows the port again.
    log.clear();
    ui->cbSerialPort->lineEdit()->setText("my laser");
    emit ui->cbSerialPort->lineEdit()->editingFinished();
    WaitForProtocolStart();
    EXPECT_FALSE(log.contains("start"));
    // The refused words must be gone from the box, and the stored port must be untouched, so that
    // display, profile and connection still name the same port.
    EXPECT_EQ(ui->cbSerialPort->currentText(), typed);
    EXPECT_EQ(StoredPort(0), typed);
}
