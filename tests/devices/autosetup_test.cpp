/*
 * Drives the automatic device setup with made-up devices, without hardware or a user. A fixture
 * answers message boxes and wizards through callbacks and records the boxes, the wizard's start
 * page and the profile it built. The tests hand a found device to the dialog and then read those
 * records and the dialog's device list. A GRBL machine that homes and has one of certain widths
 * leads to a question about routers, and the answer decides between a finished device with macros
 * and the wizard.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QPushButton>

#include "devices/bridgediscoverywizard.h"
#include "devices/devicediscoverywizard.h"
#include "devices/devicesdialog.h"
#include "devices/discovereddevice.h"
#include "devices/discoverednetworkdevice.h"
#include "devicestestsupport.h"
#include "foundation/widgets/messagebox.h"
#include "ui_devicesdialog.h"

namespace {

DiscoveredDevice Grbl(float width, bool homing)
{
    DiscoveredDevice d;
    d.protocolName = "GRBL";
    d.displayText = "GRBL";
    d.port = "/dev/ttyUSB0";
    d.width = width;
    // The bed is square, which is why the macro test expects the same 790 for X and Y.
    d.height = width;
    d.homingEnabled = homing;
    d.statusReportMask = 3;
    d.maxPowerValue = 1000;
    return d;
}

// The device list with its boxes and wizards answered in place.
struct AutoSetup
{
    AutoSetup()
    {
        // Installed before the dialog is created, so that a box raised during its construction
        // would be answered too. The router question gets routerAnswer; other boxes get their
        // first button.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            return call.title.startsWith("X-Carve") ? routerAnswer : 0;
        });
        dialog = std::make_unique<DevicesDialog>();
        dialog->SetWizardRunner([this](NewDeviceWizard& w) {
            wizardStart = w.startId();
            // The profile is built even when the wizard is then cancelled, so a test can look at
            // it apart from the device list.
            built = std::make_unique<DeviceProfile>();
            w.BuildProfile(*built);
            return acceptWizard;
        });
    }
    // The body of a destructor runs before the members are destroyed, so the callback that uses
    // this object is gone before its members are.
    ~AutoSetup() { SetMessageBoxResponder(previous); }

    // Declared before the dialog, hence created before it and destroyed after it.
    DevicesRecord record;
    MessageBoxResponder previous;
    std::unique_ptr<DevicesDialog> dialog;
    QList<MessageBoxCall> boxes;
    // 2 is "Other" among the three buttons, so by default the setup goes on to the wizard.
    int routerAnswer = 2;
    bool acceptWizard = true;
    int wizardStart = -1; // -1: no wizard opened
    std::unique_ptr<DeviceProfile> built;
};

TEST(AutoSetup, RouterQuestionByWidthAndHoming)
{
    struct Case
    {
        float width;
        bool homing;
        bool asked;
    };
    // The widths are single values and not a range: 790 and 800 ask, 791 and 799 do not. Nor is a
    // fraction cut off, as 850 asks and 850.5 does not. Without homing even 790 does not ask.
    const Case cases[] = {{790, true, true},  {791, true, false}, {790, false, false}, {290, true, true},
                          {425, true, true},  {540, true, true},  {800, true, true},   {850, true, true},
                          {850.5, true, false}, {799, true, false}};
    for (const Case& c : cases) {
        AutoSetup s;
        s.dialog->AddDiscoveredDevice(Grbl(c.width, c.homing));
        EXPECT_EQ(!s.boxes.isEmpty(), c.asked) << c.width << " homing " << c.homing;
        // Without the question, or answered "Other": the wizard at its name page.
        EXPECT_EQ(s.wizardStart, 5) << c.width;
        if (c.asked) {
            const MessageBoxCall& q = s.boxes.first();
            EXPECT_EQ(q.title, "X-Carve, Shapeoko, other?");
            EXPECT_EQ(q.buttons, (QStringList{"X-Carve", "Shapeoko", "Other"}));
            EXPECT_EQ(q.defaultButton, 1);
            EXPECT_EQ(q.escapeButton, 2);
        }
    }
}

TEST(AutoSetup, RouterAnswerAddsMacrosWithoutTheWizard)
{
    AutoSetup s;
    s.routerAnswer = 0; // "X-Carve"
    s.dialog->AddDiscoveredDevice(Grbl(790, true));
    EXPECT_EQ(s.wizardStart, -1);
    ASSERT_EQ(s.dialog->Devices().size(), 1u);
    const DeviceProfile& d = *s.dialog->Devices()[0];
    EXPECT_EQ(d.DisplayName, "X-Carve");
    EXPECT_EQ(d.Settings.value("Macro0_Label").toString(), "Use Laser");
    // In GRBL $32 switches laser mode and G10 L2 P1 sets the first work offset. The laser macro
    // moves that offset by the full bed of 790, and the CNC macro puts it back to 0 and $10 back
    // to 3, the mask the device reported.
    EXPECT_EQ(d.Settings.value("Macro0_Content").toString(), "$10=0\n$32=1\nG10 L2 P1 X-790 Y-790");
    EXPECT_EQ(d.Settings.value("Macro1_Label").toString(), "Use CNC");
    EXPECT_EQ(d.Settings.value("Macro1_Content").toString(), "$10=3\n$32=0\nG10 L2 P1 X0 Y0");
    ASSERT_EQ(s.boxes.size(), 2);
    EXPECT_EQ(s.boxes[1].title, "Helper Macros Created");

    // Escape ("Other") goes on with the wizard; cancelling it adds nothing.
    AutoSetup esc;
    // esc is destroyed before s, so the responders are put back in the reverse order of their
    // installation.
    esc.routerAnswer = 99; // out of range counts as Escape
    esc.acceptWizard = false;
    esc.dialog->AddDiscoveredDevice(Grbl(790, true));
    EXPECT_EQ(esc.wizardStart, 5);
    EXPECT_TRUE(esc.dialog->Devices().empty());
}

TEST(AutoSetup, ProfileFromDiscoveredDevice)
{
    DevicesRecord record;
    struct Case
    {
        const char* what;
        std::function<void(DiscoveredDevice&)> edit;
        std::function<void(const DeviceProfile&)> check;
    };
    const Case cases[] = {
        {"gcode serial",
         [](DiscoveredDevice& d) { d = Grbl(400, false); },
         [](const DeviceProfile& p) {
             EXPECT_EQ(p.Name, "GRBL");
             EXPECT_FLOAT_EQ(p.Width, 400);
             EXPECT_FALSE(p.HomeOnStartup);
             // Grbl sets neither baud rate nor DTR, so 115200 and true come without being asked
             // for. The next case sets the baud rate to 0 and gets no BaudRate entry at all.
             EXPECT_EQ(p.Settings.value("BaudRate").toInt(), 115200);
             EXPECT_EQ(p.Settings.value("S_Scale").toDouble(), 1000.0);
             EXPECT_TRUE(p.Settings.value("EnableDTR").toBool());
             EXPECT_FALSE(p.MirrorY);
             EXPECT_EQ(p.GUID.size(), 10);
         }},
        {"dsp",
         [](DiscoveredDevice& d) {
             d.protocolName = "Ruida";
             d.isDsp = true;
             // Switched on although the profile must not have it: for a DSP device the DTR setting
             // is left out whatever the discovery says.
             d.dtrEnabled = true;
             d.baudRate = 0;
             d.connectionType = 1;
         },
         [](const DeviceProfile& p) {
             EXPECT_TRUE(p.MirrorY);
             EXPECT_FALSE(p.Settings.contains("EnableDTR"));
             EXPECT_FALSE(p.Settings.contains("BaudRate"));
             EXPECT_FALSE(p.Settings.contains("S_Scale"));
             EXPECT_EQ(p.ConnectionType, 1);
         }},
        {"profile json is read, then overridden",
         [](DiscoveredDevice& d) {
             d = Grbl(300, true);
             // Name and width clash with the discovered values and lose. IsXTool has no
             // counterpart among the values set by Grbl, so it survives from the JSON.
             d.profileJson = QJsonObject{{"Name", "xTool"}, {"Width", 10}, {"Settings", QJsonObject{{"IsXTool", true}}}};
         },
         [](const DeviceProfile& p) {
             EXPECT_EQ(p.Name, "GRBL");
             EXPECT_FLOAT_EQ(p.Width, 300);
             EXPECT_TRUE(p.Settings.value("IsXTool").toBool());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscoveredDevice d;
        c.edit(d);
        DeviceProfile p;
        DevicesDialog::ProfileFromDiscovered(d, p);
        c.check(p);
    }
}

TEST(AutoSetup, GalvoStartsAtImportAndLowMaxRateSwitchesUnitsOnce)
{
    {
        // The block ends this setup, and restores its responder, before the next one is created.
        AutoSetup s;
        DiscoveredDevice jcz;
        jcz.protocolName = "JCZFiber";
        jcz.isGalvo = true;
        jcz.connectionType = 5;
        jcz.baudRate = 0;
        s.dialog->AddDiscoveredDevice(jcz);
        EXPECT_EQ(s.wizardStart, 4);
    }
    AutoSetup s;
    s.record.state.preferences->SetUnits(0);
    DiscoveredDevice slow = Grbl(400, false);
    slow.lowMaxRate = true;
    s.dialog->AddDiscoveredDevice(slow);
    EXPECT_EQ(s.record.state.preferences->GetUnits(), 1);
    // Stands for a choice made after the first switch. Adding the same slow device again must not
    // overwrite the 2, though the device itself is added as a second one.
    s.record.state.preferences->SetUnits(2);
    s.dialog->AddDiscoveredDevice(slow);
    EXPECT_EQ(s.record.state.preferences->GetUnits(), 2) << "only the first device switches";
    EXPECT_EQ(s.dialog->Devices().size(), 2u);
}

TEST(AutoSetup, BridgeDeviceAndButtons)
{
    AutoSetup s;
    DiscoveredNetworkDevice n;
    n.protocolName = "Ruida";
    n.address = "127.0.0.1";
    n.width = 600;
    n.height = 400;
    n.displayText = "Ruida 6445G";
    s.dialog->AddBridgeDevice(n);
    EXPECT_EQ(s.wizardStart, 5);
    ASSERT_TRUE(s.built);
    EXPECT_EQ(s.built->ConnectionType, 4);
    // For a bridge the address ends up in Info, and the mirroring matches the DSP case above.
    EXPECT_EQ(s.built->Info, "127.0.0.1");
    EXPECT_TRUE(s.built->MirrorY);

    // Both buttons work now; a cancelled wizard adds nothing.
    int runs = 0;
    // The comma operator counts the run and then returns false, which means cancelled.
    s.dialog->SetDiscoveryRunner([&](DeviceDiscoveryWizard&) { return ++runs, false; });
    s.dialog->SetBridgeRunner([&](BridgeDiscoveryWizard&) { return ++runs, false; });
    // The bridge device is already in the list, so the check compares with this size and not with
    // zero.
    const size_t before = s.dialog->Devices().size();
    for (QPushButton* b : {s.dialog->Form()->pbAuto, s.dialog->Form()->pbBridge}) {
        EXPECT_TRUE(b->isEnabled());
        b->click();
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(s.dialog->Devices().size(), before);
}

} // namespace
