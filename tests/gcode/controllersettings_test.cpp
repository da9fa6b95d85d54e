// GRBL and Marlin controller settings read from and written to a scripted
// controller, and the connection set-up of every G-code class.

#include "connections/connection_none.h"
#include "connections/connection_serial_async.h"
#include "connections/serialtestsupport.h"
#include "devicecore/deviceprofile.h"
#include "gcode/protocol_cancam.h"
#include "gcode/protocol_gcode_generic.h"
#include "gcode/protocol_gerbil_stm.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_linuxcnc.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocol_fabkit.h"
#include "gcode/protocol_smoothie.h"
#include "gcode/protocol_tarnix1a3.h"
#include "gcode/protocol_tarnix1a4.h"
#include "gcode/protocol_xtool.h"
#include "gcode/protocol_snapmaker.h"
#include "planning/simulatorsettings.h"
#include "platform/folders.h"
#include "streamrig.h"
#include "support/grblpeer.h"
#include "support/marlinpeer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <clocale>
#include <functional>
#include <string>

namespace {

using GrblRig = StreamRig<Protocol_GRBL, GrblPeer>;
using MarlinRig = StreamRig<Protocol_Marlin, MarlinPeer>;

// One bit of a mask setting gets its own id, with the setting number above the lower 16 bits: bit
// 1 of $10 is 10 * 65536 + 1 = 655361, far from plain ids such as 143.
int Bit(int mask, int bit) { return (mask << 16) + bit; }

} // namespace

TEST(ControllerSettings, GrblTableHasItsRowsInOrder)
{
    Protocol_GRBL grbl;
    QVector<FirmwareSettingInfo> table;
    grbl.GetFirmwareSettingInfo(table);
    ASSERT_EQ(table.size(), 59);
    EXPECT_EQ(table[1].Id, Bit(10, 0));
    EXPECT_EQ(table[1].EnumItems.size(), 2);
    EXPECT_EQ(table[21].Id, -2);
    EXPECT_EQ(table[58].Name, QStringLiteral("A driver current (amps) ($143)"));
    EXPECT_EQ(table[58].Id, 143);
    EXPECT_EQ(table[38].Name, QStringLiteral("Y Steps per mm ($101)"));
    EXPECT_EQ(table[38].Id, 101);
    EXPECT_EQ(table[36].Id, Bit(3, 1));
    Protocol_Marlin marlin;
    // The table still holds the GRBL rows when it is passed again. The size checked next shows
    // that the call replaces the contents and does not append.
    marlin.GetFirmwareSettingInfo(table);
    ASSERT_EQ(table.size(), 25);
    EXPECT_EQ(table[24].Id, 342);
}

TEST(ControllerSettings, GrblReadConvertsMasksBitsAndNumbers)
{
    GrblRig rig;
    // 5 is binary 101, so bits 0 and 2 must read as true and bits 1 and 3 as false, next to the
    // mask's own entry of 5.
    rig.peer.SetSetting(2, "5");
    rig.peer.SetSetting(10, "3");
    rig.peer.SetSetting(50, "1");
    // This setting is read as a whole number, so 250.7 is cut to 250.
    rig.peer.SetSetting(26, "250.7");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    QMap<int, QVariant> values;
    ASSERT_TRUE(rig.protocol.ReadFirmwareSettings(values));
    EXPECT_EQ(values.value(2).toInt(), 5);
    EXPECT_EQ(values.value(Bit(2, 0)), QVariant(true));
    EXPECT_EQ(values.value(Bit(2, 1)), QVariant(false));
    EXPECT_EQ(values.value(Bit(2, 2)), QVariant(true));
    EXPECT_EQ(values.value(Bit(2, 3)), QVariant(false));
    EXPECT_EQ(values.value(10).toInt(), 3);
    EXPECT_EQ(values.value(Bit(10, 1)), QVariant(true));
    EXPECT_EQ(values.value(32), QVariant(true));
    EXPECT_EQ(values.value(110), QVariant(5000.0));
    EXPECT_EQ(values.value(26), QVariant(250));
    EXPECT_FALSE(values.contains(50));
    // The result maps an axis name to the id of its steps setting, not to the 80 steps passed in.
    // Z is missing because its setting is not in the input.
    EXPECT_EQ(rig.protocol.GetAxisStepsMap({{100, 80.0}, {101, 80.0}}),
              (QMap<QString, int>{{QStringLiteral("X"), 100}, {QStringLiteral("Y"), 101}}));
}

TEST(ControllerSettings, GrblWriteSendsHomingFirstAndDecimalsWithoutLocale)
{
    // setlocale may overwrite the string it returned earlier, so the old name is copied before the
    // next call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes decimals with a comma. A number formatted through the C locale would go out as
    // 6000,000000, which the expected lines below rule out.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    GrblRig rig;
    rig.peer.SetSetting(2, "4");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    // The editor passes the changed bit and its mask's last value.
    const bool written = rig.protocol.WriteFirmwareSettings(
        {{20, true}, {22, true}, {110, 6000.0}, {Bit(2, 0), true}, {2, 4}});
    // Restored before the assertion on written, because a failed ASSERT leaves the test at once
    // and the German locale would stay on for the tests that follow.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(written);
    // $22 goes first because GRBL refuses soft limits, $20, while homing is off; the rest follow
    // by number. The changed bit 0 is merged into the mask value 4, so 4 + 1 = 5 goes out as a
    // single $2 line. Switches become 1, and the decimal number carries six places.
    EXPECT_EQ(rig.peer.Lines(),
              QList<QByteArray>({"$22=1", "$2=5", "$20=1", "$110=6000.000000"}));
    EXPECT_EQ(rig.peer.Setting(110), QByteArray("6000.000000"));
}

TEST(ControllerSettings, GrblWriteStopsAtTheFirstRefusedLine)
{
    GrblRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    // One line is accepted and the next refused. The peer records $1=25 although it answers with
    // an error; after that $110 must not follow, and nothing is sent to undo $0.
    rig.peer.FailAfter(1, "error:3");
    EXPECT_FALSE(rig.protocol.WriteFirmwareSettings({{0, 10}, {1, 25}, {110, 100.0}}));
    EXPECT_EQ(rig.peer.Lines(), QList<QByteArray>({"$0=10", "$1=25"}));
}

TEST(ControllerSettings, GrblFillsTheSimulatorFromItsRatesAndAccelerations)
{
    GrblRig rig;
    rig.peer.SetSetting(110, "6000");
    rig.peer.SetSetting(111, "3000");
    rig.peer.SetSetting(112, "600");
    rig.peer.SetSetting(120, "500");
    rig.peer.SetSetting(121, "400");
    rig.peer.SetSetting(122, "50");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    SimulatorSettings sim;
    ASSERT_TRUE(rig.protocol.FillSimulatorSettings(sim));
    // GRBL keeps rates in mm per minute and the simulator takes them per second: 6000 / 60 = 100,
    // 3000 / 60 = 50 and 600 / 60 = 10. Accelerations are already per second squared and pass
    // unchanged.
    EXPECT_FLOAT_EQ(sim.MaxSpeedX, 100.0f);
    EXPECT_FLOAT_EQ(sim.MaxSpeedY, 50.0f);
    EXPECT_FLOAT_EQ(sim.MaxSpeedZ, 10.0f);
    EXPECT_FLOAT_EQ(sim.RapidSpeed, 111.80340f); // hypot(100, 50): rapids limited per axis
    EXPECT_FLOAT_EQ(sim.ScanAccelX, 500.0f);
    EXPECT_FLOAT_EQ(sim.MaxAccelY, 400.0f);
    EXPECT_FLOAT_EQ(sim.MaxAccelZ, 50.0f);
}

TEST(ControllerSettings, MarlinReadKeepsTheReplyAndParsesItsWords)
{
    QDir().mkpath(GetSettingsFolder());
    // A reply kept by an earlier run has to go first, or the check at the end could pass on old
    // contents.
    QFile::remove(GetSettingsFolder() + QStringLiteral("/Marlin_M503_name.gcode"));
    MarlinRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    QMap<int, QVariant> values;
    ASSERT_TRUE(rig.protocol.ReadFirmwareSettings(values));
    EXPECT_EQ(values.value(1).toString(), QStringLiteral("mm"));
    // Ids 256 and 288 hold the X and Z words of M92: the 80 and 400 of the line looked for in the
    // kept file.
    EXPECT_EQ(values.value(256).toDouble(), 80.0);
    EXPECT_EQ(values.value(272).toDouble(), 80.0);
    EXPECT_EQ(values.value(288).toDouble(), 400.0);
    EXPECT_EQ(values.value(289).toDouble(), 5.0);
    EXPECT_EQ(values.value(336).toDouble(), 20000.0);
    EXPECT_NEAR(values.value(339).toDouble(), 0.01, 1e-6);
    EXPECT_EQ(values.size(), 11);
    QFile kept(GetSettingsFolder() + QStringLiteral("/Marlin_M503_name.gcode"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("M92 X80.00 Y80.00 Z400.00 E93.00"));
}

TEST(ControllerSettings, MarlinWriteSendsOnlyChangedWordsThenStores)
{
    MarlinRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    ASSERT_TRUE(rig.protocol.WriteFirmwareSettings({{273, 300.0}, {339, 0.02}}));
    // Each changed id becomes a word behind its own command: 273 is Y of M203 and 339 is J of
    // M205. Words that were not passed are left out, and 300.0 is sent without decimals. M500
    // comes last because it saves the values in force at that moment.
    EXPECT_EQ(rig.peer.Lines(), QList<QByteArray>({"M203 Y300", "M205 J0.02", "M500"}));
}

// A value the controller did not take must not be made permanent by M500.
TEST(ControllerSettings, MarlinWriteStopsAtFirstFailure)
{
    MarlinRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    // M203 gets no reply at all, so the write has to give up waiting by itself and return false.
    // M92 goes out before it; M204 and M500, due after it, must not.
    rig.peer.LeaveUnanswered("M203");
    EXPECT_FALSE(rig.protocol.WriteFirmwareSettings({{256, 80.0}, {273, 300.0}, {304, 1000.0}}));
    const QList<QByteArray> lines = rig.peer.Lines();
    EXPECT_TRUE(lines.contains("M92 X80"));
    EXPECT_TRUE(lines.contains("M203 Y300"));
    EXPECT_FALSE(lines.contains("M204 P1000"));
    EXPECT_FALSE(lines.contains("M500"));
}

namespace {

// A network connection that only records whether it was opened.
class RecordingTcpConnection : public Connection_None
{
public:
    int GetTypeKey() const override { return 3; }
    void Open() override { ++opened; }
    int opened = 0;
};

struct SerialExpectation
{
    int baud;
    bool dtr;
    bool textMode;
    bool hardwareFlow;
    QString filter;   // as the device filter text
};

} // namespace

TEST(ControllerSettings, ConnectionSetUpByClass)
{
    ScopedSerialPorts noSystemPorts;
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<Protocol>()> make;
        QString portName;
        SerialExpectation expected;
    };
    // The profile in the loop gives 57600 baud with DTR and hardware flow on, so a differing row
    // shows what the class decides itself: CanCam turns DTR off, Gerbil-STM takes 230400 baud.
    // Custom GCode follows the profile in all three. Gerbil-STM and Tarnix use their filter only
    // without a named port, while Smoothie and FabKit set theirs even over one.
    const std::vector<Case> cases = {
        {"Gerbil-STM without a port", [] { return std::make_unique<Protocol_Gerbil_STM>(); }, QString(),
         {230400, true, true, false, QStringLiteral("22336:1155")}},
        {"Gerbil-STM on a named port", [] { return std::make_unique<Protocol_Gerbil_STM>(); },
         QStringLiteral("/dev/ttyUSB7"), {230400, true, true, false, QString()}},
        {"Smoothie on a named port", [] { return std::make_unique<Protocol_Smoothie>(); },
         QStringLiteral("/dev/ttyUSB7"), {115200, true, true, true, QStringLiteral("24597:7504")}},
        {"Marlin", [] { return std::make_unique<Protocol_Marlin>(); }, QString(), {57600, true, true, false, QString()}},
        {"LinuxCNC", [] { return std::make_unique<Protocol_LinuxCNC>(); }, QString(), {57600, true, true, false, QString()}},
        {"SnapMaker", [] { return std::make_unique<Protocol_SnapMaker>(); }, QString(), {57600, true, true, false, QString()}},
        {"CanCam", [] { return std::make_unique<Protocol_CanCam>(); }, QString(), {57600, false, true, false, QString()}},
        {"Custom GCode", [] { return std::make_unique<Protocol_GCode_Generic>(); }, QString(),
         {57600, true, false, true, QString()}},
        {"FabKit", [] { return std::make_unique<Protocol_FabKit>(); }, QStringLiteral("/dev/ttyUSB7"),
         {115200, true, true, true, QStringLiteral("24597:7504")}},
        {"Tarnix 1 without a port", [] { return std::make_unique<Protocol_Tarnix1A3>(); }, QString(),
         {115200, false, true, false, QStringLiteral("9025:67")}},
        {"Tarnix 1 on a named port", [] { return std::make_unique<Protocol_Tarnix1A4>(); },
         QStringLiteral("/dev/ttyUSB7"), {115200, false, true, false, QString()}},
        {"xTool", [] { return std::make_unique<Protocol_XTool>(); }, QString(), {57600, true, true, false, QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The protocol is given only the profile's address, so the profile is declared first and
        // outlives it.
        DeviceProfile profile;
        profile.SetInt(QStringLiteral("BaudRate"), 57600);
        profile.SetBool(QStringLiteral("EnableDTR"), true);
        profile.SetBool(QStringLiteral("UseHardwareFlow"), true);
        std::unique_ptr<Protocol> protocol = c.make();
        protocol->SetDeviceProfile(&profile);
        Connection_Serial_Async serial;
        // The port has to be named before ConfigureConnection, since some classes apply their own
        // filter only when none is set.
        if (!c.portName.isEmpty())
            serial.SetDeviceFilter(c.portName);
        protocol->ConfigureConnection(&serial);
        EXPECT_EQ(serial.BaudRate(), c.expected.baud);
        EXPECT_EQ(serial.DTREnabled(), c.expected.dtr);
        EXPECT_EQ(serial.TextMode(), c.expected.textMode);
        EXPECT_EQ(serial.HardwareFlow(), c.expected.hardwareFlow);
        // The expected text goes through the same parser on a second connection, so parsed lists
        // are compared. Without a text, the list must equal that of a fresh connection.
        Connection_Serial_Async expectedFilter;
        if (!c.expected.filter.isEmpty())
            expectedFilter.SetDeviceFilter(c.expected.filter);
        EXPECT_EQ(serial.FilterList(), expectedFilter.FilterList());
        if (!c.portName.isEmpty() && c.expected.filter.isEmpty()) {
            EXPECT_EQ(serial.PortName(), c.portName);
        }
        serial.Close();

        RecordingTcpConnection tcp;
        // The same protocol is given a second connection, which it must open exactly once and then
        // return as its current one.
        protocol->ConfigureConnection(&tcp);
        EXPECT_EQ(tcp.opened, 1);
        EXPECT_EQ(protocol->GetConnection(), &tcp);
    }
}

// The custom device opens nothing for a flavour that does not talk to its
// controller ("base" and "linuxcnc"), or when the device says so.
TEST(ControllerSettings, CustomDeviceWithoutCommsOpensNothing)
{
    for (const char* flavour : {"base", "linuxcnc", "grbl"}) {
        SCOPED_TRACE(flavour);
        DeviceProfile profile;
        profile.SetString(QStringLiteral("GCodeFlavor"), QLatin1String(flavour));
        // Unlike the other two flavours, grbl does talk to its controller, so the profile has to
        // forbid it to reach the same outcome.
        if (QLatin1String(flavour) == QLatin1String("grbl"))
            profile.SetBool(QStringLiteral("AllowComms"), false);
        Protocol_GCode_Generic protocol;
        protocol.SetDeviceProfile(&profile);
        RecordingTcpConnection tcp;
        protocol.ConfigureConnection(&tcp);
        EXPECT_EQ(tcp.opened, 0);
        EXPECT_FALSE(protocol.AllowComms());
    }
    // "base" names no controller: it starts no streaming thread.
    DeviceProfile profile;
    profile.SetString(QStringLiteral("GCodeFlavor"), QStringLiteral("base"));
    Protocol_GCode_Generic base;
    base.SetDeviceProfile(&profile);
    RecordingTcpConnection tcp;
    base.ConfigureConnection(&tcp);
    EXPECT_FALSE(base.Start());
    EXPECT_EQ(base.GetStreamThread(), nullptr);
}

TEST(ControllerSettings, DeviceOptionsLiveInTheProfile)
{
    Protocol_GRBL grbl;
    // These start values differ from the defaults checked below, so a call that returned true
    // without filling them would fail.
    bool enabled = true;
    int axis = 0;
    float steps = 0, diameter = 0;
    EXPECT_FALSE(grbl.GetRotarySettings(enabled, axis, steps, diameter)) << "no profile";
    DeviceProfile profile;
    grbl.SetDeviceProfile(&profile);
    ASSERT_TRUE(grbl.GetRotarySettings(enabled, axis, steps, diameter));
    EXPECT_EQ(enabled, false);
    EXPECT_EQ(axis, 1);
    EXPECT_EQ(steps, 360.0f);
    EXPECT_EQ(diameter, 50.0f);
    ASSERT_TRUE(grbl.SetRotarySettings(true, 3, 400.0f, 80.0f));
    ASSERT_TRUE(grbl.IsRotaryEnabled(enabled));
    EXPECT_TRUE(enabled);
    grbl.SetBaudRate(250000);
    grbl.SetPowerScale(255.0f);
    // A second protocol on the same profile sees what was set through the first, so the values are
    // kept in the profile and not in the object.
    Protocol_GRBL other;
    other.SetDeviceProfile(&profile);
    EXPECT_EQ(other.GetBaudRate(), 250000);
    EXPECT_EQ(other.GetPowerScale(), 255.0f);
    Protocol_Smoothie smoothie;
    smoothie.SetDeviceProfile(&profile);
    // The profile still holds 250000 and 255 here, yet Smoothie answers 0 and 1: it does not take
    // these two from the profile.
    EXPECT_EQ(smoothie.GetBaudRate(), 0);
    EXPECT_EQ(smoothie.GetPowerScale(), 1.0f);
}
