// The Tarnix Wi-Fi scan: the kernel's neighbour table as text, the module
// prefixes, the sweep over a host list of 127.0.0.1 only, and the wizard's
// list and firmware page.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/testtime.h"
#include <QUrl>

#include "connections/wifimacprefixes.h"
#include "devices/tarnix/tarnixwirelesswizard.h"
#include "platform/desktopservices.h"
#include "platform/neighbourtable.h"
#include "platform/neighboursweep.h"

namespace {

// Every table built here starts with this line. Parse makes no entry from it, so the expected
// counts below cover data rows only.
const QByteArray kWifiScanHeader =
    "IP address       HW type     Flags       HW address            Mask     Device\n";

// Joins the three varying columns with a fixed type, mask and device into one row. The newline at
// the end belongs to the row, so rows can simply be appended to each other.
QByteArray WifiScanRow(const char* ip, const char* flags, const char* hw)
{
    return QByteArray(ip) + "     0x1         " + flags + "         " + hw + "     *        wlan0\n";
}

// Hands the wizard one host (this computer) and a fixed table, fast.
void WifiScanLoopback(TarnixWirelessWizard& wizard, const QByteArray& table)
{
    // The source returns the hosts to wake and hands back this computer's own address through the
    // pointer. That address later shows up in the "Scanning subnet of" label.
    wizard.SetHostSource([](QHostAddress* own) {
        *own = QHostAddress(QHostAddress::LocalHost);
        return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    });
    // The table is captured by value, so the source still works after the caller's array is gone.
    wizard.Sweep().SetTableSource([table] { return table; });
    // The short tick and settle times keep a scan far below the 10 second limit of the waits. All
    // of this has to be set before the wizard moves to its scan page, because the scan starts
    // there.
    wizard.Sweep().SetTickMs(20);
    wizard.Sweep().SetSettleMs(100);
    wizard.Sweep().SetWakePort(9);
}

QStringList WifiScanRows(TarnixWirelessWizard& wizard)
{
    QStringList rows;
    auto* list = wizard.findChild<QListWidget*>("lwList");
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

} // namespace

// Runs the two filters one after the other: Parse drops rows that are unresolved or malformed,
// then IsModuleAddress picks the modules among the rest. Of the 16 rows 8 are listed, and 5 of
// those are modules.
TEST(WifiScan, PrefixMatching)
{
    const struct
    {
        const char* ip;
        const char* flags;
        const char* hw;
        bool listed; // a resolved, well-formed row
        bool module;
    } rows[] = {
        {"192.168.1.20", "0x2", "24:0a:c4:12:34:56", true, true},
        {"192.168.1.21", "0x2", "24-0a-c4-12-34-57", true, true},
        {"192.168.1.22", "0x2", "24:a:c4:12:34:58", true, true},  // a dropped zero
        {"192.168.1.23", "0x2", "B8:F0:9:1:2:3", true, true},     // b8:f0:09
        {"192.168.1.24", "0x2", "b8:f0:9a:12:34:56", true, false}, // another maker
        {"192.168.1.25", "0x2", "e0:98:61:12:34:56", true, false}, // another maker
        {"192.168.1.26", "0x6", "e0:98:6:0:0:1", true, true},
        {"192.168.1.27", "0x2", "00:11:22:33:44:55", true, false},
        {"192.168.1.28", "0x0", "24:0a:c4:00:00:01", false, false}, // still resolving
        {"192.168.1.29", "0x2", "00:00:00:00:00:00", false, false},
        {"192.168.1.300", "0x2", "24:0a:c4:00:00:02", false, false},
        {"192.168.1", "0x2", "24:0a:c4:00:00:03", false, false},
        {"192.168.1.30", "0x2", "24:0a:c4:00:00", false, false},
        {"192.168.1.31", "0x2", "24:0a:c4:000:00:01", false, false},
        {"192.168.1.32", "0x2", "24:0g:c4:00:00:01", false, false},
        {"192.168.1.33", "zz", "24:0a:c4:00:00:04", false, false},
    };
    // The table and both expectations grow from the same rows, so a new case needs only one new
    // line above.
    QByteArray table = kWifiScanHeader;
    QStringList expectedModules;
    int expectedListed = 0;
    for (const auto& r : rows) {
        table += WifiScanRow(r.ip, r.flags, r.hw);
        expectedListed += r.listed ? 1 : 0;
        if (r.module)
            expectedModules << QString::fromLatin1(r.ip);
    }
    const QList<NeighbourEntry> entries = NeighbourTable::Parse(table);
    // This has to stop the test on a mismatch, since entries are indexed below.
    ASSERT_EQ(entries.size(), expectedListed);
    QStringList modules;
    for (const NeighbourEntry& e : entries) {
        // Six two-digit groups and five colons make 17 characters, however the address was written
        // in the table.
        EXPECT_EQ(e.hardwareAddress.size(), 17) << e.hardwareAddress.constData();
        if (WifiMacPrefixes::IsModuleAddress(e.hardwareAddress))
            modules << e.address.toString();
    }
    // Comparing the lists also checks that Parse keeps the order of the rows.
    EXPECT_EQ(modules, expectedModules);
    EXPECT_EQ(entries[0].hardwareAddress, "24:0a:c4:12:34:56");
    // The third row said "24:a:c4:12:34:58"; the single digit is padded to "0a". Without the
    // padding the prefix comparison would miss it.
    EXPECT_EQ(entries[2].hardwareAddress, "24:0a:c4:12:34:58");

    // Every full entry of the table matches; the zero-dropped ones are never
    // needed once addresses are in two-digit form, and 47 prefixes remain.
    int full = 0;
    for (int i = 0; i < WifiMacPrefixes::Count; ++i) {
        const QByteArray entry = WifiMacPrefixes::Entry(i);
        // A prefix has three groups, so three zero groups are added to make a full address that
        // can be normalised.
        const QByteArray normal = NeighbourTable::NormaliseHardwareAddress(entry + ":00:00:00");
        ASSERT_FALSE(normal.isEmpty()) << entry.constData();
        EXPECT_TRUE(WifiMacPrefixes::IsModuleAddress(normal)) << entry.constData();
        // Eight characters is a prefix with all its digits, as in "24:0a:c4". Entries with a
        // dropped zero are shorter and are not counted.
        full += entry.size() == 8 ? 1 : 0;
    }
    EXPECT_EQ(full, 47);
    // A prefix that is one digit short does not match, nor does one that runs on without a colon,
    // nor an empty address.
    EXPECT_FALSE(WifiMacPrefixes::IsModuleAddress("24:0a:c"));
    EXPECT_FALSE(WifiMacPrefixes::IsModuleAddress("24:0a:c4x"));
    EXPECT_FALSE(WifiMacPrefixes::IsModuleAddress(""));
}

// Feeds Parse oversized and degenerate text: too many rows, too long a line, nothing at all, only
// NUL bytes and only line ends.
TEST(WifiScan, NeighbourTableBoundsItsInput)
{
    // 10,000 resolved rows: only the first 1,024 lines are looked at.
    QByteArray big = kWifiScanHeader;
    for (int i = 0; i < 10000; ++i) {
        // Each third octet covers 250 hosts, so the last octet stays within 1 to 250 and the third
        // within 0 to 39. Every row therefore has a valid address of its own.
        const QByteArray ip = "10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(1 + i % 250);
        big += WifiScanRow(ip.constData(), "0x2", "24:0a:c4:00:00:01");
    }
    const QList<NeighbourEntry> many = NeighbourTable::Parse(big);
    EXPECT_EQ(many.size(), NeighbourTable::kMaxRows);
    // Row 1023 gives 1023 / 250 = 4 and 1 + 1023 % 250 = 24. So 1,024 data rows were kept, and the
    // header did not use up one of them.
    EXPECT_EQ(many.last().address.toString(), "10.0.4.24");
    EXPECT_EQ(many.first().address.toString(), "10.0.0.1");

    // An overlong line is skipped whole; the next one still counts.
    QByteArray longLine = WifiScanRow("192.168.1.40", "0x2", "24:0a:c4:00:00:05");
    // The padding goes in before the final newline, so the row stays a single line and the next
    // row still starts on its own. The "x" keeps the padding from being mere trailing blanks.
    longLine.insert(longLine.size() - 1, QByteArray(NeighbourTable::kMaxLineLength, ' ') + "x");
    const QList<NeighbourEntry> some =
        NeighbourTable::Parse(kWifiScanHeader + longLine + WifiScanRow("192.168.1.41", "0x2", "24:0a:c4:00:00:06"));
    ASSERT_EQ(some.size(), 1);
    EXPECT_EQ(some[0].address.toString(), "192.168.1.41");

    EXPECT_TRUE(NeighbourTable::Parse(QByteArray()).isEmpty());
    EXPECT_TRUE(NeighbourTable::Parse(QByteArray(5000, '\0')).isEmpty());
    EXPECT_TRUE(NeighbourTable::Parse(QByteArray(5000, '\n')).isEmpty());
    // A file that cannot be read gives empty text, which Parse turns into an empty list.
    EXPECT_TRUE(NeighbourTable::ReadText(QStringLiteral("/nonexistent/arp")).isEmpty());
}

// Records every progress value and every table reading of one sweep, then checks their order after
// the sweep has stopped.
TEST(WifiScan, SweepProgressReachesTheEndOnlyWhenEveryHostSettled)
{
    NeighbourSweep sweep;
    // With an empty table no host is ever resolved, so the sweep has to end by its settle time and
    // not by finding answers.
    sweep.SetTableSource([] { return QByteArray(); });
    sweep.SetTickMs(10);
    sweep.SetSettleMs(150);
    QList<int> values;
    QList<bool> finals;
    QObject::connect(&sweep, &NeighbourSweep::Progress, [&](int v) { values << v; });
    QObject::connect(&sweep, &NeighbourSweep::TableRead,
                     [&](const QList<NeighbourEntry>&, bool final) { finals << final; });
    // The same loopback host 25 times: three ticks of launches.
    QList<QHostAddress> hosts;
    // The repeated address is not merged: each of the 25 entries is launched and counted.
    for (int i = 0; i < 25; ++i)
        hosts << QHostAddress(QHostAddress::LocalHost);
    sweep.Start(hosts);
    ASSERT_TRUE(WaitUntil([&] { return !sweep.IsRunning(); }, 10000));
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), NeighbourSweep::kProgressMaximum);
    // The loop leaves out the last value. Everything before it must stay below the maximum and
    // never fall back, so the maximum is reported exactly once, at the end.
    for (int i = 0; i + 1 < values.size(); ++i) {
        EXPECT_LT(values[i], NeighbourSweep::kProgressMaximum) << i;
        EXPECT_LE(values[i], values[i + 1]) << i;
    }
    // The table may be read several times during a sweep, but only one reading is marked final,
    // and no reading follows it.
    EXPECT_EQ(finals.count(true), 1);
    EXPECT_TRUE(finals.last());
    EXPECT_EQ(sweep.Launched(), 25);
}

TEST(WifiScan, WizardListsPossibleTarnixAndOpensOnlyItsFirmwarePage)
{
    QList<QUrl> opened;
    // The opener records the addresses and starts no browser. It refers to the local list, so the
    // previous opener has to be put back before this test returns.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // One module written with dashes, one ordinary host, and one address that shares only
    // "b8:f0:9" with a module prefix. Only the first may reach the list.
    const QByteArray table = kWifiScanHeader + WifiScanRow("192.168.1.20", "0x2", "24-0a-c4-12-34-56")
        + WifiScanRow("192.168.1.1", "0x2", "00:11:22:33:44:55")
        + WifiScanRow("192.168.1.24", "0x2", "b8:f0:9a:12:34:56");
    {
        // The inner block destroys the wizard while the recording opener is still installed.
        TarnixWirelessWizard wizard;
        EXPECT_EQ(wizard.windowTitle(), "Tarnix WiFi scanner");
        EXPECT_EQ(wizard.pageIds(), (QList<int>{0, 1}));
        WifiScanLoopback(wizard, table);
        wizard.show();
        auto* progress = wizard.findChild<QProgressBar*>("pbProgress");
        auto* update = wizard.findChild<QPushButton*>("pbUpdate");
        EXPECT_EQ(progress->maximum(), 256);
        // Moving to the second page starts the scan, and the label already names the own address
        // before the first wait.
        wizard.next();
        EXPECT_EQ(wizard.findChild<QLabel*>("lblScanning")->text(), "Scanning subnet of 127.0.0.1");
        // A full bar marks the end of the scan; only then are the label and the list final.
        ASSERT_TRUE(WaitUntil([&] { return progress->value() == 256; }, 10000));
        EXPECT_EQ(wizard.findChild<QLabel*>("lblScanning")->text(), "Possible Tarnix devices found:");
        const QStringList rows = WifiScanRows(wizard);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0].contains("192.168.1.20")) << rows[0].toStdString();
        EXPECT_TRUE(rows[0].contains("24:0a:c4:12:34:56")) << rows[0].toStdString();
        EXPECT_TRUE(rows[0].contains("possible Tarnix")) << rows[0].toStdString();

        // Nothing chosen: nothing to open.
        EXPECT_FALSE(update->isEnabled());
        auto* list = wizard.findChild<QListWidget*>("lwList");
        // The button follows the selection: it is enabled once a row with a usable address is
        // selected.
        list->item(0)->setSelected(true);
        ASSERT_TRUE(update->isEnabled());
        update->click();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], QUrl("http://192.168.1.20/firmware"));

        // "Scan again" on a table that has lost the machine.
        wizard.Sweep().SetTableSource([] { return kWifiScanHeader; });
        wizard.findChild<QPushButton*>("pbRescan")->click();
        // The list is waited for first, because the bar already stood at 256 from the previous
        // scan and says nothing by itself.
        ASSERT_TRUE(WaitUntil([&] { return WifiScanRows(wizard) == QStringList{"(none found)"}; }, 10000));
        ASSERT_TRUE(WaitUntil([&] { return progress->value() == 256; }, 10000));
        // The "(none found)" text is an ordinary list row that can be selected, so the button must
        // also check that the row holds an address.
        list->item(0)->setSelected(true);
        EXPECT_FALSE(update->isEnabled());
    }
    // Only dotted IPv4 addresses make a page.
    EXPECT_EQ(TarnixWirelessWizard::FirmwarePage("10.1.2.3"), QUrl("http://10.1.2.3/firmware"));
    for (const char* bad : {"", "(none found)", "evil.example/x", "10.1.2.3/../x", "10.1.2.3:80", "::1", "1.2.3"})
        EXPECT_FALSE(TarnixWirelessWizard::FirmwarePage(bad).isValid()) << bad;
    SetUrlOpener(previous);
    // Still one: neither the second scan, nor selecting the placeholder, nor building page
    // addresses opened anything.
    EXPECT_EQ(opened.size(), 1);
}

// An empty host list ends the scan at once. The results are checked right after next() without a
// wait, and the bar is filled so that the page does not look busy.
TEST(WifiScan, WizardWithoutANetworkSaysSo)
{
    TarnixWirelessWizard wizard;
    wizard.SetHostSource([](QHostAddress*) { return QList<QHostAddress>(); });
    wizard.show();
    wizard.next();
    EXPECT_EQ(WifiScanRows(wizard), QStringList{"(none found)"});
    EXPECT_EQ(wizard.findChild<QLabel*>("lblScanning")->text(), "No network connection was found.");
    EXPECT_EQ(wizard.findChild<QProgressBar*>("pbProgress")->value(), 256);
}
