// The gantry device settings: what each protocol family shows and writes,
// the first-show load, units, the second laser, F1, and the swap of X and Y
// with its orientation chooser.
#include "capabilityprotocol.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "devices/bridgediscoverywizard.h"
#include "devices/devicesettingsdialog.h"
#include "devices/portraittolandscapechooser.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/modaldriver.h"
#include "foundation/widgets/cornerwidget.h"
#include "gcode/protocol_grbl_ilaser.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"
#include "support/testtime.h"
#include "ui_bridgediscoverywizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QTest>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Looks through the whole tree below the parent, not just its direct children, for a widget of
// type T with that object name. Asking for QWidget matches a named widget of whatever class; a
// narrower T also checks the class.
template <class T>
T* Find(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    // A missing name is recorded as a failure but does not stop the test, because gtest's ASSERT
    // macros only work in functions returning void. The caller then gets null, so the printed name
    // is the clue if a later dereference crashes.
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The application record the dialog reads its units and preferences from.
struct SettingsRecord
{
    // The dialog is never handed this record, so a test declares it before the first dialog and
    // lets it outlive them. Display units and the large-offset warning are not held by a dialog
    // object either; resetting both here keeps one test's leavings out of the next.
    SettingsRecord()
    {
        state.preferences = MakeOwned<Preferences>();
        SetDisplayUnits(0);
        DeviceSettingsDialog::ResetLargeOffsetWarning();
    }
    // A test may switch to inches and leave early on a failed assertion; the destructor still puts
    // the units back to 0.
    ~SettingsRecord() { SetDisplayUnits(0); }
    AppState state;
};

// A device of the named type with a work area, as the device list keeps it.
DeviceProfile MakeDevice(const QString& type, int connection = kConnSerial)
{
    // Width and height differ on purpose: with 400 by 300, an exchange of the two axes shows up in
    // the numbers.
    DeviceProfile d;
    d.Name = type;
    d.DisplayName = QStringLiteral("Bench");
    d.ConnectionType = connection;
    d.Width = 400;
    d.Height = 300;
    return d;
}

// A snapshot of the device as JSON. Tests take one before the dialog opens and one after OK, and
// compare the two.
QJsonObject Json(DeviceProfile& d)
{
    QJsonObject json;
    d.WriteJson(json, false);
    return json;
}

// Which settings and fields an accepted dialog changed or added, sorted:
// "Settings.Key" for a settings key, the field name for a field.
QStringList Diff(const QJsonObject& before, const QJsonObject& after)
{
    // Walks the later snapshot, so a key that OK adds is reported and one that disappears is not.
    // An added key counts because value() gives Undefined for a missing key, which differs from a
    // stored value, even false or 0.
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.key() == QLatin1String("Settings")) {
            // Settings is opened up and compared key by key; compared whole, one changed key would
            // only report "Settings". If the earlier snapshot has no such object, toObject() gives
            // an empty one and each later key counts as added.
            const QJsonObject b = before.value(it.key()).toObject();
            const QJsonObject a = it.value().toObject();
            for (auto s = a.begin(); s != a.end(); ++s)
                if (b.value(s.key()) != s.value())
                    changed << QStringLiteral("Settings.") + s.key();
        } else if (before.value(it.key()) != it.value()) {
            changed << it.key();
        }
    }
    // The lists are compared as joined strings, so the order has to match the one With() produces.
    changed.sort();
    return changed;
}

// Shows the dialog (its first show loads the form) and presses OK.
struct Session
{
    // The order matters: the protocol gets its device first, then the dialog gets both, and only
    // then is it shown, because the first show fills the form from them. The constructor stops
    // there; a test that wants values written accepts the dialog itself. Device and protocol go in
    // by pointer and must outlive the session.
    Session(DeviceProfile& d, CapabilityProtocol& p) : device(d)
    {
        p.SetDeviceProfile(&d);
        dialog.SetDeviceProfile(&d);
        dialog.SetProtocol(&p);
        dialog.show();
    }
    QWidget* W(const char* name) { return Find<QWidget>(&dialog, name); }
    // Shown on its own page: a page of the tabs counts as shown, a page of the
    // controller stack only while it is the current one.
    bool Shown(const char* name)
    {
        // Climbs from the widget to the dialog and fails on the first hidden ancestor. isHidden()
        // is used because isVisible() would be false for anything on a tab that is not in front. A
        // page whose parent is another stack, such as the one inside a QTabWidget, is passed over
        // for the same reason. An unknown name skips the loop and returns true, but Find has
        // already recorded the failure.
        for (QWidget* x = W(name); x && x != &dialog; x = x->parentWidget()) {
            auto* stack = qobject_cast<QStackedWidget*>(x->parentWidget());
            if (stack && stack->objectName() == QLatin1String("swControllerStack")) {
                if (stack->currentWidget() != x)
                    return false;
            } else if (!stack && x->isHidden()) {
                return false;
            }
        }
        return true;
    }
    QStringList Tabs()
    {
        // Titles in tab order, whichever tab is in front. count() includes tabs made invisible
        // with setTabVisible(), so a title is missing from the list only if its page is not in the
        // tab widget.
        QStringList titles;
        auto* tabs = Find<QTabWidget>(&dialog, "twTabs");
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        return titles;
    }
    DeviceProfile& device;
    DeviceSettingsDialog dialog;
};

// Written for each family in the table, even where the widget is hidden: Settings.EnableZ is here
// although the Trocen row hides grpZControl. A key that only some families write belongs in the
// row's own list instead.
const QStringList kCommonKeys = {
    "Settings.Checklist", "Settings.ContinuousFrame", "Settings.EnableU", "Settings.EnableZ",
    "Settings.ForceSValueOutput", "Settings.LaserFire_Enable", "Settings.LaserFire_Power",
    "Settings.LaserFrame_Enable", "Settings.NegativeZ", "Settings.OptimizeZ", "Settings.RelativeZOnly",
    "Settings.Sim_CornerTolerance", "Settings.Sim_FastWhiteScan", "Settings.Sim_FastWhiteScanSpeed",
    "Settings.Sim_GlobalFactor", "Settings.Sim_MaxAccelX", "Settings.Sim_MaxAccelY", "Settings.Sim_MaxSpeedX",
    "Settings.Sim_MaxSpeedY", "Settings.Sim_MinCornerSpeed", "Settings.Sim_RapidSpeed", "Settings.Sim_ScanAccelX",
    "Settings.Sim_ScanAccelY", "Settings.Sim_SpeedFactor", "Settings.TabPulseWidth", "Settings.VarnholtPolar",
    "Settings.overwriteFileByDefault",
};

// Takes the first list by value, so the shared constant stays as it is. Duplicates are not
// removed: a key listed both in kCommonKeys and in a row would appear twice and make the
// comparison fail.
QStringList With(QStringList keys, const QStringList& more)
{
    keys << more;
    keys.sort();
    return keys;
}

} // namespace

TEST(DeviceSettings, FormTitleAndSize)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("GRBL");
    CapabilityProtocol protocol;
    protocol.caps = {"Console"};
    // Its size is read before the first show, since showing may let the style's metrics enlarge
    // the form.
    DeviceSettingsDialog unset;
    EXPECT_EQ(unset.size(), QSize(657, 710));
    unset.show();   // without profile and protocol the form stays as built
    EXPECT_EQ(unset.windowTitle(), "Device Settings");
    Session s(device, protocol);
    EXPECT_EQ(s.dialog.windowTitle(), "Device settings for Bench");
    // The shown size depends on the style's metrics: the real program's is
    // checked under X (app.XDeviceSettings); here it only never shrinks.
    EXPECT_GE(s.dialog.width(), 657);
    EXPECT_GE(s.dialog.height(), 710);
}

// One row per protocol family: what it shows and hides, and which keys an
// untouched dialog writes on OK into a device that had none.
TEST(DeviceSettings, KeysByProtocolFamily)
{
    // The caps, the laser count and the connection are the inputs; the other lists are what the
    // dialog must make of them. Names in shown and hidden are object names of widgets in the form.
    struct Row {
        const char* family;
        const char* type;
        int connection;
        QSet<QString> caps;
        int lasers;
        QStringList shown;
        QStringList hidden;
        QStringList tabs;
        QStringList written;   // beyond kCommonKeys
    };
    // Shared by the serial and the TCP row, so that the connection alone explains their
    // differences.
    const QSet<QString> grblCaps = {"Console", "IsGrbl", "GrblJog", "DTR", "FastWhitespace", "G0Overscan",
                                    "Clustering", "PowerScale", "BaudRate", "AirAssist", "FinishPosition",
                                    "UserOrigin", "ZAxis", "NegativeZ", "TestFire", "ReadSim", "ContinuousFrame"};
    // Goes with the "Console" capability: the rows that have it start their written list from
    // these keys, and the Ruida and Trocen rows, which lack it, do not.
    const QStringList consoleKeys = {"Settings.NegativeWorkspace", "Settings.SwapXYOutput", "Settings.TransferMode"};
    // Rows are best read against each other. On TCP the GRBL device shows the port in place of the
    // baud rate and adds Settings.NetworkPort, yet Settings.BaudRate is still written from the
    // hidden box. Smoothieware is on a serial port too, but lacks "BaudRate", so it neither shows
    // nor writes one. Marlin lacks "G0Overscan" and "Clustering" and loses both boxes and both
    // keys. The custom row has its own tab in place of "GCode" and writes no Settings.StartGCode
    // or Settings.EndGCode.
    const Row rows[] = {
        {"GRBL family on a serial port", "GRBL", kConnSerial, grblCaps, 1,
         {"cbBaudRate", "cbEnableDTR", "cbEnableNewGrblJog", "grpAirAssist", "sbSValueMax", "grpZControl",
          "cbSwapXYOutput", "cbNegativeWorkspace", "cbWhiteSkip", "pbReadSimParams", "cbEnableGCodeClustering"},
         {"sbNetworkPort", "grpMarlinLaserControl", "sbToolIndex", "cbFastPause", "pbReadOffsets", "pbWriteOffsets",
          "lblZFocus", "cbVarnholtPolar", "cbEnableU", "cbOverwriteFileByDefault"},
         {"Basic Settings", "GCode", "Additional Settings"},
         With(consoleKeys, {"Settings.StartGCode", "Settings.EndGCode", "Settings.BaudRate", "Settings.EnableDTR",
                            "Settings.EnableGrblJCommand", "Settings.UseG0ForOverscan", "Settings.GCodeClustering",
                            "Settings.EnableBoundsCheck", "Settings.AirAssistM7", "Settings.SkipWhiteFlag",
                            "Settings.SkipWhiteSpeed"})},
        {"GRBL family on TCP", "GRBL", kConnTCP, grblCaps, 1, {"sbNetworkPort", "lblNetworkPort"},
         {"cbBaudRate", "lblBaudRate"}, {"Basic Settings", "GCode", "Additional Settings"},
         With(consoleKeys, {"Settings.StartGCode", "Settings.EndGCode", "Settings.BaudRate", "Settings.EnableDTR",
                            "Settings.EnableGrblJCommand", "Settings.UseG0ForOverscan", "Settings.GCodeClustering",
                            "Settings.EnableBoundsCheck", "Settings.AirAssistM7", "Settings.SkipWhiteFlag",
                            "Settings.SkipWhiteSpeed", "Settings.NetworkPort"})},
        {"Smoothieware", "Smoothieware", kConnSerial,
         {"Console", "FastWhitespace", "G0Overscan", "Clustering", "FinishPosition", "ZAxis", "NegativeZ", "TestFire",
          "FastPause", "ContinuousFrame"},
         1, {"cbFastPause", "cbEnableGCodeClustering"}, {"cbEnableDTR", "sbSValueMax", "grpAirAssist", "cbBaudRate"},
         {"Basic Settings", "GCode", "Additional Settings"},
         With(consoleKeys, {"Settings.StartGCode", "Settings.EndGCode", "Settings.UseG0ForOverscan",
                            "Settings.GCodeClustering", "Settings.FastPausing", "Settings.EnableBoundsCheck",
                            "Settings.SkipWhiteFlag", "Settings.SkipWhiteSpeed"})},
        {"Marlin family", "Marlin", kConnSerial,
         {"Console", "DTR", "FastWhitespace", "PowerScale", "BaudRate", "AirAssist", "FinishPosition", "ZAxis",
          "NegativeZ", "TestFire", "ToolIndex", "LaserCommand", "InlinePower", "ContinuousFrame"},
         1, {"grpMarlinLaserControl", "rbInlinePower", "sbToolIndex", "lblToolIndex"},
         {"cbUseG0ForOverscan", "cbEnableGCodeClustering"}, {"Basic Settings", "GCode", "Additional Settings"},
         With(consoleKeys, {"Settings.StartGCode", "Settings.EndGCode", "Settings.BaudRate", "Settings.EnableDTR",
                            "Settings.EnableBoundsCheck", "Settings.AirAssistM7", "Settings.SkipWhiteFlag",
                            "Settings.SkipWhiteSpeed", "Settings.MarlinToolIndex", "Settings.MarlinUseM3",
                            "Settings.MarlinUseInlinePower"})},
        {"Custom GCode, GRBL flavour", "Custom GCode", kConnSerial,
         {"Console", "IsGrbl", "IsCustomGCode", "DTR", "FastWhitespace", "G0Overscan", "PowerScale", "BaudRate",
          "FinishPosition", "ZAxis", "NegativeZ", "ContinuousFrame"},
         1, {"sbSValueMax", "genericGenericConfig"}, {"cbEnableNewGrblJog"},
         {"Basic Settings", "Custom GCode", "Additional Settings"},
         With(consoleKeys, {"Settings.BaudRate", "Settings.EnableDTR", "Settings.EnableGrblJCommand",
                            "Settings.UseG0ForOverscan", "Settings.EnableBoundsCheck", "Settings.SkipWhiteFlag",
                            "Settings.SkipWhiteSpeed"})},
        {"Ruida, two tubes, on UDP", "Ruida", kConnUDP,
         {"ZAxis", "UAxis", "ContinuousFrame", "FileSend", "JobDelays", "NetworkTimeout", "FrameBoundsCheck",
          "SkipsBoundsCheck", "ScanOffsetTransfer", "ReadSim", "UserOrigin"},
         2,
         {"cbVarnholtPolar", "cbEnableU", "cbOverwriteFileByDefault", "sbStartDelay", "sbEndDelay", "cbEnableLaser2",
          "sbNetTimeout", "tbIPAddress", "pbReadOffsets", "pbWriteOffsets", "cbFrameBoundsCheck"},
         {"cbNegativeZ", "cbSwapXYOutput", "cbNegativeWorkspace", "cbEnableBoundsWarning", "pbBridgeScan",
          "cbBaudRate"},
         {"Basic Settings", "Additional Settings"},
         {"Settings.JobStartDelay", "Settings.JobEndDelay", "Settings.Laser2Enabled", "Settings.Laser2OffsetEnabled",
          "Settings.Laser2OffsetX", "Settings.Laser2OffsetY", "Settings.AutoIncrementFilename",
          "Settings.DisableStart", "Settings.FrameBoundsCheck", "Settings.NetworkTimeout"}},
        {"Trocen on the network bridge", "Trocen-AWC", kConnRelay,
         {"FileSend", "NetworkTimeout", "SkipsBoundsCheck", "ReadSim", "UserOrigin"},
         1, {"tbIPAddress", "pbBridgeScan", "sbNetTimeout"},
         {"grpZControl", "sbStartDelay", "cbFrameBoundsCheck", "pbReadOffsets"}, {"Basic Settings", "Additional Settings"},
         {"Settings.AutoIncrementFilename", "Settings.DisableStart", "Settings.NetworkTimeout"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        // Record, device and protocol are new for each row; a device carried over would already
        // hold the previous row's keys, and Diff would no longer report them as added.
        SettingsRecord record;
        DeviceProfile device = MakeDevice(row.type, row.connection);
        // Set for the serial rows as well. Info is in no expected list, so an untouched dialog has
        // to hand it back unchanged whatever the connection.
        device.Info = QStringLiteral("127.0.0.1");
        CapabilityProtocol protocol;
        protocol.name = row.type;
        protocol.caps = row.caps;
        protocol.laserCount = row.lasers;
        // Taken before the session starts, so that a key written while the form loads would be
        // noticed as well as one written on OK.
        const QJsonObject before = Json(device);
        Session s(device, protocol);
        for (const QString& name : row.shown)
            EXPECT_TRUE(s.Shown(name.toLatin1())) << name.toStdString() << " hidden";
        for (const QString& name : row.hidden)
            EXPECT_FALSE(s.Shown(name.toLatin1())) << name.toStdString() << " shown";
        EXPECT_EQ(s.Tabs(), row.tabs);
        s.dialog.accept();
        // The match is exact: a key too many fails the row just as a missing one does. Fields
        // count too, so a Width altered by mere rounding would turn up here under its bare name.
        const QStringList expected = With(kCommonKeys, row.written);
        const QStringList changed = Diff(before, Json(device));
        // Joined into one string each, so that a failure prints both lists in full.
        EXPECT_EQ(changed.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}

TEST(DeviceSettings, ValuesTheFormShowsAndWrites)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("GRBL");
    device.SetInt("BaudRate", 250000);
    CapabilityProtocol protocol;
    protocol.caps = {"Console", "BaudRate", "ZAxis"};
    {
        // Each session sits in its own block, so its dialog is gone before the device is changed
        // and opened again by the next one.
        Session s(device, protocol);
        // The item text carries a thousands separator, while the setting stays the plain number
        // 250000.
        EXPECT_EQ(Find<QComboBox>(&s.dialog, "cbBaudRate")->currentText(), "250,000");
        s.dialog.accept();
    }
    int baud = 0;
    EXPECT_TRUE(device.GetInt("BaudRate", baud));
    EXPECT_EQ(baud, 250000);

    // A rate no item matches shows 115,200; OK without choosing another
    // keeps the stored rate.
    device.SetInt("BaudRate", 123);
    {
        Session s(device, protocol);
        EXPECT_EQ(Find<QComboBox>(&s.dialog, "cbBaudRate")->currentText(), "115,200");
        s.dialog.accept();
    }
    // The list showed 115,200 here, so writing back the visible item would have replaced 123. What
    // decides is whether the user chose something, not what the box displays.
    EXPECT_TRUE(device.GetInt("BaudRate", baud));
    EXPECT_EQ(baud, 123);

    // Inch units: 300 mm shows as 11.811 in.
    SetDisplayUnits(2);
    {
        // The units are read when a new dialog loads, so the switch to inches comes before this
        // session. The device itself stays in millimetres.
        Session s(device, protocol);
        auto* height = Find<QDoubleSpinBox>(&s.dialog, "sbPageHeight");
        EXPECT_EQ(height->decimals(), 3);
        // 300 / 25.4 is 11.81102..., and the box rounds it to its three decimals; hence the tight
        // tolerance around 11.811.
        EXPECT_NEAR(height->value(), 11.811, 1e-9);
        s.dialog.accept();
    }
    // Converting the shown 11.811 back gives 299.9994 mm. The tolerance of 0.01 accepts that as
    // well as the untouched 300.
    EXPECT_NEAR(device.Height, 300.0f, 0.01f);

    // Without a Z axis the form's states are written: Z off, relative only.
    bool enableZ = true, relative = false;
    protocol.caps = {"Console"};
    {
        Session s(device, protocol);
        EXPECT_FALSE(s.Shown("grpZControl"));
        s.dialog.accept();
    }
    // Both variables start out as the opposite of what is expected, so a getter that left them
    // alone would be caught. The return value shows that the key exists at all.
    EXPECT_TRUE(device.GetBool("EnableZ", enableZ));
    EXPECT_TRUE(device.GetBool("RelativeZOnly", relative));
    EXPECT_FALSE(enableZ);
    EXPECT_TRUE(relative);
}

// A profile made from an imported configuration holds values the form
// cannot show (finer than its boxes, a rate its list lacks, outside a
// range): OK without an edit changes no setting, field or machine value,
// and an edit changes only the setting of the widget edited.
TEST(DeviceSettings, OkKeepsImportedValuesTheFormCannotShow)
{
    SettingsRecord record;
    struct Case
    {
        const char* name;
        QSet<QString> caps;
        int connection;
        const char* edited;  // a check box the user clicks, or nothing
        QStringList changed; // what may differ then
    };
    // The first and last case touch nothing and so allow no difference. In the middle one the
    // stored EnableDTR is false, the click turns it on, and that one key may differ while the
    // awkward values around it must survive.
    const Case cases[] = {
        {"G-code", {"Console", "BaudRate", "ZAxis", "ZFocusOffset", "PowerScale", "TestFire", "FastWhitespace",
                    "FinishPosition", "DTR"}, kConnSerial, nullptr, {}},
        {"G-code, one box clicked", {"Console", "BaudRate", "ZFocusOffset", "PowerScale", "TestFire", "DTR"},
         kConnSerial, "cbEnableDTR", {"Settings.EnableDTR"}},
        {"DSP", {"JobDelays", "NetworkTimeout", "FastWhitespace", "TestFire"}, kConnTCP, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "Console" separates the two kinds of device here: the G-code cases get a GRBL profile,
        // the DSP case a Ruida one.
        DeviceProfile device = MakeDevice(c.caps.contains("Console") ? "GRBL" : "Ruida", c.connection);
        device.Width = 400.04f;
        device.Height = 299.96f;
        device.EnableProcessOffset = true;
        device.ProcessOffsetX = 1.23456f;
        device.ProcessOffsetY = -0.00321f;
        // The same settings go into each case, including keys whose widgets that case's
        // capabilities may not show; those have to survive OK as well. EnableDTR is stored
        // explicitly because only keys present beforehand are compared below.
        device.Settings = QJsonObject{
            {"BaudRate", 31250},           {"ZFocusOffset", 3.14159},       {"TabPulseWidth", 0.0512345},
            {"LaserFire_Power", 12.3456},  {"SkipWhiteSpeed", 123.4567},    {"Sim_MaxSpeedX", 400.123},
            {"Sim_SpeedFactor", 1.012345}, {"Sim_CornerTolerance", 0.0123}, {"JobStartDelay", 1.23456},
            {"NetworkTimeout", 999999},    {"UserFinishX", 10.0123},        {"EnableDTR", false},
        };
        CapabilityProtocol protocol;
        protocol.caps = c.caps;
        // This value sits on the protocol and not in the device, so the JSON comparison cannot see
        // it and it gets its own check at the end. 1000.5 is exact in a float, which makes plain
        // equality fair.
        protocol.powerScale = 1000.5f;
        const QJsonObject before = Json(device);
        {
            Session s(device, protocol);
            if (c.edited) {
                // The box may be on a tab that is not in front, where it is not visible and could
                // not be clicked. The loop climbs from the box until an ancestor turns out to be a
                // page of the tab widget, then brings that page forward.
                QCheckBox* box = Find<QCheckBox>(&s.dialog, c.edited);
                auto* tabs = Find<QTabWidget>(&s.dialog, "twTabs");
                for (QWidget* x = box; x; x = x->parentWidget())
                    if (tabs->indexOf(x) >= 0)
                        tabs->setCurrentWidget(x);
                ASSERT_TRUE(box->isVisible());
                // A check box reacts only over its indicator and label, so in a stretched one the
                // centre can be empty space. Five pixels from the left edge lands on the
                // indicator.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            }
            // The real button is pressed here instead of calling accept(), so the way from the
            // button box to the dialog is covered too.
            QTest::mouseClick(Find<QDialogButtonBox>(&s.dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        }
        const QJsonObject after = Json(device);
        QStringList changed;
        // The opposite direction to Diff: this walks the earlier snapshot, so keys that OK adds
        // are ignored and only values that were already there must stand. One that vanished is
        // reported, since Undefined differs from what was stored.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() != QLatin1String("Settings")) {
                if (after.value(it.key()) != it.value())
                    changed << it.key();
                continue;
            }
            const QJsonObject a = after.value(it.key()).toObject();
            const QJsonObject b = it.value().toObject();
            for (auto k = b.begin(); k != b.end(); ++k)
                if (a.value(k.key()) != k.value())
                    changed << QStringLiteral("Settings.") + k.key();
        }
        EXPECT_EQ(changed.join(' ').toStdString(), c.changed.join(' ').toStdString());
        EXPECT_EQ(protocol.powerScale, 1000.5f);
    }
}

TEST(DeviceSettings, WrongKeyTypesShowTheDefaults)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("GRBL", kConnTCP);
    // Each value has a JSON type other than the one its widget needs. The 23 expected below is the
    // port's default, not the text being understood.
    device.Settings.insert("NetworkPort", "twenty-three");
    device.Settings.insert("TabPulseWidth", true);
    device.Settings.insert("Sim_RapidSpeed", QJsonArray{1, 2});
    // A number where a bool belongs. The default is on, so a 0 taken for false would show as an
    // unticked box.
    device.Settings.insert("EnableBoundsCheck", 0);
    CapabilityProtocol protocol;
    protocol.caps = {"Console"};
    Session s(device, protocol);
    EXPECT_EQ(Find<QSpinBox>(&s.dialog, "sbNetworkPort")->value(), 23);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(&s.dialog, "sbTabPulseWidth")->value(), 0.05);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(&s.dialog, "sbRapidSpeed")->value(), 400.0);
    EXPECT_TRUE(Find<QCheckBox>(&s.dialog, "cbEnableBoundsWarning")->isChecked());
}

// Minimising and restoring shows the dialog again: the edits stay.
TEST(DeviceSettings, ShowHideShowKeepsAnEdit)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("GRBL");
    CapabilityProtocol protocol;
    protocol.caps = {"Console"};
    Session s(device, protocol);
    auto* width = Find<QDoubleSpinBox>(&s.dialog, "sbPageWidth");
    // The device still holds 400 at this point. If the second show loaded the form again, the box
    // would fall back to that and the edit would be lost.
    width->setValue(555);
    s.dialog.hide();
    s.dialog.show();
    EXPECT_DOUBLE_EQ(width->value(), 555.0);
    s.dialog.accept();
    EXPECT_FLOAT_EQ(device.Width, 555.0f);
}

// Scan on a device behind the network bridge: the bridge wizard in its
// selection mode; the address it found goes into the field, and OK stores
// it. Cancelled, the field keeps what it had.
TEST(DeviceSettings, BridgeScanPutsTheAddressFoundInTheField)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("Trocen-AWC", kConnRelay);
    device.Info = "10.0.0.9";
    CapabilityProtocol protocol;
    Session s(device, protocol);
    auto* scan = Find<QPushButton>(&s.dialog, "pbBridgeScan");
    auto* address = Find<QLineEdit>(&s.dialog, "tbIPAddress");
    ASSERT_TRUE(s.Shown("pbBridgeScan"));
    EXPECT_TRUE(scan->isEnabled());
    EXPECT_EQ(address->text(), "10.0.0.9");
    // A bridge on this computer with no laser behind it.
    QTcpServer bridge;
    // No port is given, so the system picks a free one; the target below asks the server for it.
    ASSERT_TRUE(bridge.listen(QHostAddress::LocalHost));
    QObject::connect(&bridge, &QTcpServer::newConnection, [&bridge] {
        // One signal can stand for several waiting connections, hence the loop. Each is closed at
        // once without an answer, which is how a bridge with nothing behind it looks to the scan.
        // deleteLater() frees the socket now and not only with the server.
        while (QTcpSocket* c = bridge.nextPendingConnection()) {
            c->close();
            c->deleteLater();
        }
    });
    // Captured by reference, so one runner plays both parts: the first click is cancelled, the
    // second goes through with the scan.
    bool accept = false;
    QList<int> startPages;
    // Takes the place of running the wizard modally; the returned bool tells the dialog whether it
    // was accepted. The early returns of false therefore act as a cancel, and the address check
    // after the second click then fails.
    s.dialog.SetBridgeRunner([&](BridgeDiscoveryWizard& wizard) {
        EXPECT_TRUE(wizard.RescanMode());
        startPages << wizard.startId();
        if (!accept)
            return false;
        // Set before the wizard is shown, so that the sweep has a single target, the server above,
        // and does not depend on the network of the machine running the test.
        wizard.SetTargetSource([&bridge] {
            return QList<NetSweepTarget>{{QHostAddress(QHostAddress::LocalHost), bridge.serverPort()}};
        });
        wizard.show();
        if (!WaitUntil([&wizard] { return wizard.ScanFinished(); }, 60000))
            return false;
        QTreeWidget* rows = wizard.Form()->tvDevices;
        // One target can give one row at most; none would mean that the bridge was not recognised.
        if (rows->topLevelItemCount() != 1)
            return false;
        // The current row is the wizard's selection, so it has to be set before accept().
        rows->setCurrentItem(rows->topLevelItem(0));
        wizard.accept();
        return true;
    });
    scan->click();
    EXPECT_EQ(address->text(), "10.0.0.9");
    accept = true;
    scan->click();
    // Also proves that the runner ran both times. Without it, a button that did nothing would
    // still pass the first address check, where the text is meant to stay the same.
    EXPECT_EQ(startPages, (QList<int>{2, 2}));
    EXPECT_EQ(address->text(), "127.0.0.1");
    EXPECT_EQ(device.Info, "10.0.0.9") << "stored only by OK";
    s.dialog.accept();
    EXPECT_EQ(device.Info, "127.0.0.1");
}

TEST(DeviceSettings, FinishPositionIsWrittenOnlyWhenChanged)
{
    SettingsRecord record;
    CapabilityProtocol protocol;
    protocol.caps = {"Console", "FinishPosition"};
    const QStringList keys = {"EnableUserFinish", "UserFinishX", "UserFinishY"};
    {
        DeviceProfile device = MakeDevice("GRBL");
        Session s(device, protocol);
        s.dialog.accept();
        // Asks for the key itself, since value() on a missing key converts to false or 0 and would
        // look like a stored default.
        for (const QString& key : keys)
            EXPECT_FALSE(device.Settings.contains(key)) << key.toStdString();
    }
    {
        DeviceProfile device = MakeDevice("GRBL");
        Session s(device, protocol);
        // Changing X alone is enough to have a position stored, while the check box nobody touched
        // still writes no EnableUserFinish.
        Find<QDoubleSpinBox>(&s.dialog, "sbFinishPosX")->setValue(12);
        s.dialog.accept();
        EXPECT_FALSE(device.Settings.contains("EnableUserFinish"));
        EXPECT_EQ(device.Settings.value("UserFinishX").toDouble(), 12.0);
        EXPECT_EQ(device.Settings.value("UserFinishY").toDouble(), 0.0);
    }
}

// The second tube's offset lives in the settings and in the profile's
// fields; both readers see what the dialog wrote.
TEST(DeviceSettings, SecondLaserOffsetReachesKeysAndFields)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("Ruida", kConnUDP);
    CapabilityProtocol protocol;
    protocol.name = "Ruida";
    protocol.laserCount = 2;
    Session s(device, protocol);
    auto* enable = Find<QCheckBox>(&s.dialog, "cbEnableLaser2Offset");
    // The offset boxes follow the check box at once, without OK: locked while it is off, open for
    // editing as soon as it is ticked.
    EXPECT_FALSE(Find<QDoubleSpinBox>(&s.dialog, "sbLaser2OffsetX")->isEnabled());
    enable->setChecked(true);
    EXPECT_TRUE(Find<QDoubleSpinBox>(&s.dialog, "sbLaser2OffsetX")->isEnabled());
    Find<QDoubleSpinBox>(&s.dialog, "sbLaser2OffsetX")->setValue(12.5);
    Find<QDoubleSpinBox>(&s.dialog, "sbLaser2OffsetY")->setValue(-3.25);
    s.dialog.accept();
    // The settings hold doubles and the fields floats. 12.5 and -3.25 are exact in both, so a
    // difference here means a wrong value and not rounding.
    EXPECT_TRUE(device.Settings.value("Laser2OffsetEnabled").toBool());
    EXPECT_EQ(device.Settings.value("Laser2OffsetX").toDouble(), 12.5);
    EXPECT_EQ(device.Settings.value("Laser2OffsetY").toDouble(), -3.25);
    EXPECT_TRUE(device.EnableLaser2Offset);
    EXPECT_FLOAT_EQ(device.Laser2OffsetX, 12.5f);
    EXPECT_FLOAT_EQ(device.Laser2OffsetY, -3.25f);
}

TEST(DeviceSettings, F1OpensTheDeviceSettingsPage)
{
    SettingsRecord record;
    record.state.preferences->DocumentationSite = "https://docs.example.test";
    QList<QUrl> opened;
    // The opener is shared by the whole program and this one refers to a local list, so the
    // previous opener is kept and put back before the test returns.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    DeviceSettingsDialog dialog;
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent() delivers the key before it returns, so the list is already filled on the next
    // line. The dialog needs neither a device nor to be shown for this.
    QApplication::sendEvent(&dialog, &f1);
    SetUrlOpener(previous);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://docs.example.test/UI/DeviceSettings.html")});
}

// ---- swap X/Y ------------------------------------------------------------------------------------

TEST(SwapXY, PortraitIndexRunsOnceAroundTheCorners)
{
    // 0 front-left, 1 rear-left, 2 rear-right, 3 front-right; rear is MirrorY, right MirrorX.
    const bool corners[4][2] = {{false, false}, {false, true}, {true, true}, {true, false}};
    // Checks both directions against the same table: corner to index, then index back to corner.
    // Index 1, for example, must give x false and y true.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(DeviceSettingsDialog::PortraitIndexOf(corners[i][0], corners[i][1]), i);
        bool x = false, y = false;
        DeviceSettingsDialog::CornerOfPortraitIndex(i, x, y);
        EXPECT_EQ(x, corners[i][0]) << i;
        EXPECT_EQ(y, corners[i][1]) << i;
    }
    // Index -1 has to wrap round to 3, front-right, which is MirrorX without MirrorY. A plain % 4
    // would leave -1 in C++, so the wrap needs care with negative values.
    bool x = false, y = false;
    DeviceSettingsDialog::CornerOfPortraitIndex(0 - 1, x, y);   // counter-clockwise from front-left
    EXPECT_TRUE(x);
    EXPECT_FALSE(y);
}

TEST(SwapXY, CancelOrOriginalUnticksTheBox)
{
    // Two ways of saying no: closing the chooser, and accepting it with the original orientation.
    // Both must leave the dialog as if the box had never been clicked.
    const std::function<void(PortraitToLandscapeChooser*)> answers[] = {
        [](PortraitToLandscapeChooser* c) { c->reject(); },
        [](PortraitToLandscapeChooser* c) {
            Find<QPushButton>(c, "pbOrig")->click();
            c->accept();
        },
    };
    for (const auto& answer : answers) {
        SettingsRecord record;
        DeviceProfile device = MakeDevice("GRBL");
        CapabilityProtocol protocol;
        protocol.caps = {"Console"};
        Session s(device, protocol);
        auto* box = Find<QCheckBox>(&s.dialog, "cbSwapXYOutput");
        // Has to exist before the click, because the chooser opens within it and is answered
        // there. Seen() then shows that the question was really asked, and that the box did not
        // simply refuse the tick.
        ModalDriver<PortraitToLandscapeChooser> driver(answer);
        box->click();
        EXPECT_TRUE(driver.Seen());
        EXPECT_FALSE(box->isChecked());
        EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(&s.dialog, "sbPageWidth")->value(), 400.0);
        EXPECT_FALSE(device.Settings.contains("PortraitDeviceOrigin"));
    }
}

TEST(SwapXY, OnThenOffGivesBackEveryValue)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("GRBL");
    device.MirrorX = true;   // front-right: portrait index 3
    // The values of each pair differ, so a swap that missed one of them, or was undone only in
    // part, would show.
    device.ProcessOffsetX = 5;
    device.ProcessOffsetY = -7;
    device.SetFloat("UserFinishX", 20);
    device.SetFloat("UserFinishY", 30);
    CapabilityProtocol protocol;
    protocol.caps = {"Console", "FinishPosition"};
    Session s(device, protocol);
    auto* box = Find<QCheckBox>(&s.dialog, "cbSwapXYOutput");
    auto value = [&](const char* name) { return Find<QDoubleSpinBox>(&s.dialog, name)->value(); };
    auto* corner = Find<CornerWidget>(&s.dialog, "cwOrigin");
    {
        // Kept in a block of its own, so the driver is gone by the time the box is switched off,
        // where no chooser may appear.
        ModalDriver<PortraitToLandscapeChooser> driver([](PortraitToLandscapeChooser* c) {
            Find<QPushButton>(c, "pbCW")->click();
            c->accept();
        });
        box->click();
        EXPECT_TRUE(driver.Seen());
    }
    EXPECT_TRUE(box->isChecked());
    // Stored at once, before OK or Cancel.
    EXPECT_EQ(device.Settings.value("PortraitDeviceOrigin").toInt(), 3);
    // X and Y change places: 400 by 300 becomes 300 by 400, the process offset X takes the old Y
    // of -7, and the finish X takes the old 30.
    EXPECT_DOUBLE_EQ(value("sbPageWidth"), 300.0);
    EXPECT_DOUBLE_EQ(value("sbPageHeight"), 400.0);
    EXPECT_DOUBLE_EQ(value("sbProcessOffsetX"), -7.0);
    EXPECT_DOUBLE_EQ(value("sbFinishPosX"), 30.0);
    ALIGN_H h;
    ALIGN_V v;
    // The step takes index 3 to 4, which wraps to 0. Front is the bottom edge in the corner
    // widget, hence left and bottom.
    corner->GetCorner(h, v);   // one clockwise step on from front-right: front-left
    EXPECT_EQ(h, ALIGN_LEFT);
    EXPECT_EQ(v, ALIGN_BOTTOM);

    box->click();   // off: no question
    EXPECT_FALSE(box->isChecked());
    EXPECT_DOUBLE_EQ(value("sbPageWidth"), 400.0);
    EXPECT_DOUBLE_EQ(value("sbPageHeight"), 300.0);
    EXPECT_DOUBLE_EQ(value("sbProcessOffsetX"), 5.0);
    EXPECT_DOUBLE_EQ(value("sbProcessOffsetY"), -7.0);
    EXPECT_DOUBLE_EQ(value("sbFinishPosX"), 20.0);
    EXPECT_DOUBLE_EQ(value("sbFinishPosY"), 30.0);
    // Back at the stored index 3, front-right. The size, offsets and finish position above return
    // through a second exchange of X and Y.
    corner->GetCorner(h, v);
    EXPECT_EQ(h, ALIGN_RIGHT);
    EXPECT_EQ(v, ALIGN_BOTTOM);
}

TEST(SwapXY, ChooserButtonsStayExclusive)
{
    PortraitToLandscapeChooser chooser;
    chooser.show();
    auto* orig = Find<QPushButton>(&chooser, "pbOrig");
    auto* cw = Find<QPushButton>(&chooser, "pbCW");
    auto* ccw = Find<QPushButton>(&chooser, "pbCCW");
    EXPECT_TRUE(orig->isChecked());
    EXPECT_EQ(orig->toolTip(), "Original");   // the picture replaces the text
    EXPECT_TRUE(orig->text().isEmpty());
    ccw->click();
    // The sign is the step around the corners: -1 counter-clockwise, 1 clockwise.
    EXPECT_EQ(chooser.Rotation(), -1);
    EXPECT_FALSE(orig->isChecked());
    ccw->click();   // a second click does not switch it off
    EXPECT_TRUE(ccw->isChecked());
    EXPECT_EQ(chooser.Rotation(), -1);
    cw->click();
    EXPECT_EQ(chooser.Rotation(), 1);
    EXPECT_FALSE(ccw->isChecked());
}

// The focus offset goes to the device, and the protocol reads it again
// instead of keeping the value it had loaded before.
TEST(DeviceSettings, ZFocusOffsetIsReadAgainByTheProtocol)
{
    SettingsRecord record;
    DeviceProfile device = MakeDevice("iLaser");
    device.SetFloat("ZFocusOffset", 4);
    // The real protocol class, since the point is the value it keeps in zFocusOffset. Session
    // takes a CapabilityProtocol, so the dialog is set up by hand below, in the same order.
    Protocol_GRBL_iLaser iLaser;
    iLaser.SetDeviceProfile(&device);
    iLaser.LoadZFocusOffset();
    // Makes sure the protocol already holds the old value; without that, the last check could not
    // tell a fresh read from a first one.
    ASSERT_FLOAT_EQ(iLaser.zFocusOffset, 4.0f);
    DeviceSettingsDialog dialog;
    dialog.SetDeviceProfile(&device);
    dialog.SetProtocol(&iLaser);
    dialog.show();
    auto* box = Find<QDoubleSpinBox>(&dialog, "sbZFocusOffset");
    EXPECT_FALSE(box->isHidden());
    EXPECT_DOUBLE_EQ(box->value(), 4.0);
    box->setValue(2.5);
    dialog.accept();
    EXPECT_EQ(device.Settings.value("ZFocusOffset").toDouble(), 2.5);
    // The device now says 2.5. A load that trusted what it had read earlier would still give 4.
    iLaser.LoadZFocusOffset();
    EXPECT_FLOAT_EQ(iLaser.zFocusOffset, 2.5f);
}
