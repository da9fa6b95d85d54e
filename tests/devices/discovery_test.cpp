#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QTreeWidget>

#include <cmath>

#include "devices/devicediscover.h"
#include "devices/devicediscoverywizard.h"
#include "devices/dspprobes.h"
#include "devicestestsupport.h"
#include "ui_devicediscoverywizard.h"

namespace {

// A port table and a USB table in place of the system's lists.
class TableSources : public DeviceDiscover::Sources
{
public:
    QStringList ftdi;
    QList<SerialPortEntry> ports;
    std::vector<DeviceDiscover::UsbDevice> usb;
    bool usbWorks = true;
    QList<int> unopenable;   // indices that cannot be opened for lack of rights
    // Keyed by the device's index, not its position in usb; an index without an entry reads as an
    // empty text.
    QMap<int, QString> productTexts;
    QStringList opened;      // "index:readProduct"
    // Counts EndUsb calls, so a test can tell a USB pass that was closed once (1) from one that
    // never began (0).
    int ends = 0;

    QStringList FtdiSerialNumbers() override { return ftdi; }
    QList<SerialPortEntry> SerialPorts() override { return ports; }
    bool ListUsb(std::vector<DeviceDiscover::UsbDevice>& out) override
    {
        // The list is handed over even when usbWorks is false; only the return value tells the
        // scan that listing failed.
        out = usb;
        return usbWorks;
    }
    bool OpenUsb(const DeviceDiscover::UsbDevice& d, bool readProduct, QString& product, bool& noAccess) override
    {
        // Logged before the rights check, so a refused open still shows up: device 3 opened
        // without reading its product gives "3:0".
        opened << QStringLiteral("%1:%2").arg(d.index).arg(readProduct);
        // Set on every call, so the caller's flag never keeps the answer for an earlier device.
        noAccess = unopenable.contains(d.index);
        if (noAccess)
            return false;
        if (readProduct)
            product = productTexts.value(d.index);
        return true;
    }
    void EndUsb() override { ++ends; }

    void AddPort(const QString& path, quint16 vid, quint16 pid)
    {
        SerialPortEntry e;
        // Keeps what follows the last slash: "/dev/ttyUSB0" becomes "ttyUSB0" and "/dev/pts/7"
        // becomes "7".
        e.name = path.section('/', -1);
        e.systemLocation = path;
        e.vendorId = vid;
        e.productId = pid;
        ports << e;
    }
};

// Records every probe; answers from a table of "probe:argument" keys.
class RecordingProbes : public DeviceDiscover::Probes
{
public:
    // Must be given the same vector as the DeviceDiscover under test, and that vector must outlive
    // this object, because only a reference is kept.
    explicit RecordingProbes(std::vector<DiscoveredDevice>& r) : results(r) {}
    QStringList calls;
    QSet<QString> answers; // calls that add an entry
    // Runs after the call is logged and before the answer is looked up, so a test can change state
    // in the middle of a scan, or add results itself.
    std::function<void(const QString&)> onCall;

    // All probes end here. The text must match an entry of answers exactly, argument and hint
    // included; otherwise the call is logged, nothing is added and the probe reports no find.
    bool Record(const QString& call)
    {
        calls << call;
        if (onCall)
            onCall(call);
        if (!answers.contains(call))
            return false;
        DiscoveredDevice d;
        // The first word of the call names the protocol: "gcode /dev/ttyUSB0 1" gives "gcode".
        d.protocolName = call.section(' ', 0, 0);
        d.displayText = call;
        results.push_back(d);
        return true;
    }
    // The dialog and the last number are left out of the text, so the tests pin down only the port
    // and the hint.
    bool ProbeGCodePort(const QString& port, int hint, QProgressDialog*, int) override
    {
        return Record(QStringLiteral("gcode %1 %2").arg(port).arg(hint));
    }
    bool ProbeRuida(const QString& p, bool ftdi) override
    {
        return Record(QStringLiteral("ruida %1 %2").arg(p).arg(ftdi ? "ftdi" : "serial"));
    }
    bool ProbeTopWisdom(const QString& p, const QString& product, bool usb) override
    {
        return Record(QStringLiteral("topwisdom %1 '%2' %3").arg(p, product).arg(usb ? "usb" : "serial"));
    }
    bool ProbeTrocen(const QString& n) override { return Record("trocen " + n); }
    bool ProbeJczBoard(const QString& n) override { return Record("jcz " + n); }
    bool ProbeBslBoard() override { return Record("bsl"); }

private:
    std::vector<DiscoveredDevice>& results;
};

// Pins which probes run for each vendor and product id, and in what order. No answers are set, so
// every probe fails and each port's chain runs to its end; FTDI serials come before the port list.
TEST(Discovery, ProbeOrderById)
{
    TableSources sources;
    sources.ftdi = QStringList{"A50285BI"};
    sources.AddPort("/dev/ttyUSB0", 0x1A86, 0x7523); // CH340: GRBL hint, then xTool
    sources.AddPort("/dev/ttyUSB1", 0x0403, 0x6001); // FTDI: Ruida, TopWisdom, then G-code
    sources.AddPort("/dev/ttyACM0", 0x1D50, 0x6015); // Smoothieware
    sources.AddPort("/dev/ttyACM1", 0x0483, 0x5740); // STM32
    sources.AddPort("/dev/ttyACM2", 0x1FC9, 0x81D9); // Tarnix 2: not probed
    sources.AddPort("/dev/ttyACM3", 0xFFFF, 0x0005);
    sources.AddPort("/dev/ttyACM4", 0x2341, 0x0043);
    sources.AddPort("/dev/pts/7", 0, 0);             // handed in: no ids
    sources.usbWorks = false;
    std::vector<DiscoveredDevice> results;
    RecordingProbes probes(results);
    QList<int> progress;
    DeviceDiscover scan(sources, probes, results);
    const DeviceDiscover::Outcome outcome = scan.Run([&](int value, int maximum) {
        // The range is two steps for each of the eight ports plus four, so 20; the last value
        // reported has to reach it.
        EXPECT_EQ(maximum, 8 * 2 + 4);
        progress << value;
        return true;
    });
    EXPECT_EQ(probes.calls, (QStringList{
                                "ruida A50285BI ftdi",
                                "gcode /dev/ttyUSB0 1",
                                "gcode /dev/ttyUSB0 5",
                                "ruida /dev/ttyUSB1 serial",
                                "topwisdom /dev/ttyUSB1 '' serial",
                                "gcode /dev/ttyUSB1 0",
                                "gcode /dev/ttyACM0 2",
                                "gcode /dev/ttyACM1 3",
                                "gcode /dev/ttyACM3 0",
                                "gcode /dev/ttyACM4 0",
                                "gcode /dev/pts/7 0",
                            }));
    // One FTDI serial plus eight ports: /dev/ttyACM2 is counted although no probe runs on it.
    EXPECT_EQ(outcome.portsTried, 9);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(progress.last(), 20);

    // A found entry ends the chain of its port.
    struct Case
    {
        quint16 vid, pid;
        const char* answer;
        QStringList calls;
    };
    const Case cases[] = {
        {0x1A86, 0x7523, "gcode /dev/ttyUSB0 1", {"gcode /dev/ttyUSB0 1"}},
        {0x1A86, 0x7523, "gcode /dev/ttyUSB0 5", {"gcode /dev/ttyUSB0 1", "gcode /dev/ttyUSB0 5"}},
        {0x0403, 0x6001, "ruida /dev/ttyUSB0 serial", {"ruida /dev/ttyUSB0 serial"}},
        {0x0403, 0x6001, "topwisdom /dev/ttyUSB0 '' serial",
         {"ruida /dev/ttyUSB0 serial", "topwisdom /dev/ttyUSB0 '' serial"}},
    };
    for (const Case& c : cases) {
        TableSources one;
        one.usbWorks = false;
        one.AddPort("/dev/ttyUSB0", c.vid, c.pid);
        std::vector<DiscoveredDevice> found;
        RecordingProbes rec(found);
        rec.answers << c.answer;
        // The empty argument stands for no progress callback, and the scan must run through
        // without one.
        DeviceDiscover(one, rec, found).Run({});
        EXPECT_EQ(rec.calls, c.calls) << c.answer;
        EXPECT_EQ(found.size(), 1u) << c.answer;
    }
}

// Only ids the scan knows lead to an open. The probes receive "<index|address>", as in "<2|5>",
// while the no-access list holds "bus:address", so device 3 on bus 2 at address 7 is reported as
// "2:7".
TEST(Discovery, UsbPassOpensOnlyKnownDevicesAndReportsNoAccess)
{
    TableSources sources;
    sources.usb = {
        {0, 0x1D6B, 0x0002, 1, 1},  // a hub: never opened
        {1, 0x04B4, 0x1004, 1, 4},  // BSL board: probed before opening
        {2, 0x1FC9, 0x201E, 1, 5},  // TopWisdom: product text read
        {3, 0x1FC9, 0x0083, 2, 7},  // Trocen, cannot be opened
        {4, 0x9588, 0x9899, 2, 9},  // JCZ
        {5, 0x9588, 0x1234, 2, 10}, // other board of that vendor: skipped
        {6, 0x1A86, 0x5512, 3, 2},  // M2 Nano: listed, not supported
    };
    sources.unopenable = {3};
    sources.productTexts[2] = "TWUSB-7";
    std::vector<DiscoveredDevice> results;
    RecordingProbes probes(results);
    // The BSL probe succeeds, so its entry is results[0] and the M2 Nano follows as results[1];
    // device 1 is then missing from the opened list.
    probes.answers << "bsl";
    const DeviceDiscover::Outcome outcome = DeviceDiscover(sources, probes, results).Run({});
    EXPECT_EQ(probes.calls, (QStringList{"bsl", "topwisdom <2|5> 'TWUSB-7' usb", "jcz <4|9>"}));
    EXPECT_EQ(sources.opened, (QStringList{"2:1", "3:0", "4:0", "6:0"}));
    EXPECT_EQ(outcome.noAccess, QStringList{"2:7"});
    EXPECT_EQ(sources.ends, 1);
    ASSERT_EQ(results.size(), 2u);
    const DiscoveredDevice& nano = results[1];
    EXPECT_EQ(nano.protocolName, "M2 Nano");
    EXPECT_EQ(nano.displayText, "LihuiyuLabs (Not Supported)");
    EXPECT_EQ(nano.connectionType, 5);
    EXPECT_EQ(nano.baudRate, 0);
    EXPECT_TRUE(nano.isDsp);
    EXPECT_FALSE(nano.isSupported);
}

TEST(Discovery, CancelStopsAfterTheProbeThatRuns)
{
    TableSources sources;
    for (int i = 0; i < 5; ++i)
        sources.AddPort(QStringLiteral("/dev/ttyUSB%1").arg(i), 0x2341, 0x0043);
    std::vector<DiscoveredDevice> results;
    RecordingProbes probes(results);
    bool cancel = false;
    // Turns true during the second probe. That probe still finishes, and the next progress report
    // returns false, so the other three ports are not touched.
    probes.onCall = [&](const QString& call) { cancel = call == "gcode /dev/ttyUSB1 0"; };
    const DeviceDiscover::Outcome outcome =
        DeviceDiscover(sources, probes, results).Run([&](int, int) { return !cancel; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(probes.calls, (QStringList{"gcode /dev/ttyUSB0 0", "gcode /dev/ttyUSB1 0"}));
    EXPECT_EQ(sources.ends, 0) << "the USB pass does not start";
}

TEST(Discovery, ProbeHelpers)
{
    // Numbers outside the table, on either side, give the same text as 0.
    const std::pair<int, const char*> kinds[] = {{0, "Unknown"}, {1, "LMC2-Lite"}, {2, "LMC2-Lite-Digital"},
                                                 {3, "USB-Lite"}, {4, "LMC4"},     {5, "LMC4-Digital"},
                                                 {6, "LMC-Dynamic"}, {7, "Unknown"}, {-1, "Unknown"}};
    for (const auto& k : kinds)
        EXPECT_EQ(DspProbes::JczBoardKind(k.first), k.second) << k.first;
    // The upper limit of 10000 is still accepted. Anything above it, below zero or not finite
    // becomes 0; a NaN let through would fail as well, since it equals nothing.
    const std::pair<float, float> areas[] = {{600.0f, 600.0f}, {0.0f, 0.0f},          {-5.0f, 0.0f},
                                             {10000.0f, 10000.0f}, {10000.5f, 0.0f}, {NAN, 0.0f},
                                             {INFINITY, 0.0f}};
    for (const auto& a : areas)
        EXPECT_EQ(DspProbes::SaneWorkArea(a.first), a.second) << a.first;
}

// The wizard with a scan whose results come from a table.
struct ScriptedWizard
{
    // Needs at least one port when entries are given, because they are added from within a probe
    // call.
    explicit ScriptedWizard(std::vector<DiscoveredDevice> entries, int ports = 1)
    {
        wizard.SetSeams([entries, ports](std::vector<DiscoveredDevice>& results,
                                          std::unique_ptr<DeviceDiscover::Sources>& sources,
                                          std::unique_ptr<DeviceDiscover::Probes>& probes) {
            auto table = std::make_unique<TableSources>();
            table->usbWorks = false;
            for (int i = 0; i < ports; ++i)
                table->AddPort(QStringLiteral("/dev/ttyUSB%1").arg(i), 0x2341, 0x0043);
            auto rec = std::make_unique<RecordingProbes>(results);
            // Each probe call adds the next scripted entry.
            auto queue = std::make_shared<std::vector<DiscoveredDevice>>(entries);
            // The first probe call appends all entries in order and empties the queue, so later
            // ports add nothing. The queue is shared because a std::function may be copied, and
            // every copy must see it emptied.
            rec->onCall = [queue, &results](const QString&) {
                for (const DiscoveredDevice& d : *queue)
                    results.push_back(d);
                queue->clear();
            };
            sources = std::move(table);
            probes = std::move(rec);
        });
        wizard.show();
        wizard.next();
    }
    QString Cell(int row, int column) const
    {
        // A missing row reads as an empty text, so the comparison fails instead of a null item
        // being used.
        QTreeWidgetItem* item = wizard.Form()->tvDevices->topLevelItem(row);
        return item ? item->text(column) : QString();
    }
    // Declared before the wizard so that millimetre units are set before it is built and the
    // record outlives it.
    DevicesRecord record;
    DeviceDiscoveryWizard wizard;
};

TEST(DiscoveryWizard, RowsSelectionAndStatus)
{
    DiscoveredDevice grbl;
    grbl.protocolName = "GRBL";
    grbl.displayText = "GRBL";
    grbl.port = "/dev/ttyUSB0";
    grbl.width = 300.7f;
    grbl.height = 200;
    DiscoveredDevice nano;
    nano.protocolName = "M2 Nano";
    nano.displayText = "LihuiyuLabs (Not Supported)";
    nano.connectionType = 5;
    nano.baudRate = 0;
    nano.isDsp = true;
    nano.isSupported = false;
    DiscoveredDevice jcz;
    jcz.displayText = "JCZFiber (Unknown)";
    jcz.isGalvo = true;
    jcz.width = jcz.height = 110;
    jcz.connectionType = 5;
    jcz.baudRate = 0;

    ScriptedWizard s({grbl, nano, jcz});
    EXPECT_EQ(s.wizard.size(), QSize(792, 396));
    EXPECT_EQ(s.wizard.windowTitle(), "Device Discovery Wizard");
    ASSERT_EQ(s.wizard.currentId(), 1);
    // The width of 300.7 is cut to 300, not rounded to 301. Port and baud rate were left out of
    // the other two entries, and their rows end after the size.
    EXPECT_EQ(s.Cell(0, 0), "GRBL (300mm x 200mm) at /dev/ttyUSB0 115200 baud");
    EXPECT_EQ(s.Cell(0, 1), "(GCode)");
    EXPECT_EQ(s.Cell(0, 2), "Serial/USB");
    EXPECT_EQ(s.Cell(1, 0), "LihuiyuLabs (Not Supported) (0mm x 0mm)");
    // Being unsupported decides this column, even though the entry is also marked as a DSP.
    EXPECT_EQ(s.Cell(1, 1), "(Not Supported)");
    EXPECT_EQ(s.Cell(2, 0), "JCZFiber (Unknown) (110mm x 110mm)");
    EXPECT_EQ(s.Cell(2, 1), "(Galvo)");
    QAbstractButton* finish = s.wizard.button(QWizard::FinishButton);
    EXPECT_EQ(finish->text(), "Add Device");
    // Enabled before the test has selected anything.
    EXPECT_TRUE(finish->isEnabled());

    s.wizard.Form()->tvDevices->setCurrentItem(s.wizard.Form()->tvDevices->topLevelItem(1));
    EXPECT_EQ(s.wizard.Form()->lblStatus->text(), "The selected device is not currently supported by Kestrelux.");
    EXPECT_FALSE(finish->isEnabled());

    // Going back to a supported row must clear the message and enable the button again, not just
    // leave the earlier state.
    s.wizard.Form()->tvDevices->setCurrentItem(s.wizard.Form()->tvDevices->topLevelItem(0));
    EXPECT_TRUE(s.wizard.Form()->lblStatus->text().isEmpty());
    EXPECT_TRUE(finish->isEnabled());
    s.wizard.accept();
    EXPECT_EQ(s.wizard.Chosen().displayText, "GRBL");
    // The cut-off is for display only; the chosen entry keeps the full width.
    EXPECT_FLOAT_EQ(s.wizard.Chosen().width, 300.7f);
}

// With no entries, the three ports are still probed, and their number must appear in the message.
TEST(DiscoveryWizard, EmptyScanSaysSoWithThePortCount)
{
    ScriptedWizard s({}, 3);
    EXPECT_EQ(s.wizard.Form()->tvDevices->topLevelItemCount(), 0);
    EXPECT_FALSE(s.wizard.button(QWizard::FinishButton)->isEnabled());
    EXPECT_EQ(s.wizard.Form()->lblStatus->text(), "No recognised controller was found. 3 port(s) tried.");
    // Cancel leaves the chosen entry at its defaults.
    s.wizard.reject();
    EXPECT_TRUE(s.wizard.Chosen().protocolName.isEmpty());
}

} // namespace
