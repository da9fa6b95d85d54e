#include "connections/wifimacprefixes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>

TEST(MacPrefix, AddressesMatchOnlyUpToAnOctetBoundary)
{
    const struct
    {
        const char* address;
        bool matches;
    } cases[] = {
        {"24:0a:c4:12:34:56", true},
        {"24:a:c4:12:34:56", true},   // a list that drops leading zeros
        {"24-0A-C4-12-34-56", false}, // not in the table's form
        {"00:11:22:33:44:55", false},
        {"b8:f0:9:1:2:3", true},
        {"b8:f0:9a:12:34:56", false}, // b8:f0:9a is not the module maker's
        {"e0:98:61:12:34:56", false}, // nor is e0:98:61 (Motorola)
        {"e0:98:6:12:34:56", true},
        {"e0:98:06", true},
        {"24:0a:c", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WifiMacPrefixes::Matches(c.address), c.matches) << c.address;

    EXPECT_EQ(WifiMacPrefixes::Normalise(QStringLiteral("24-0A-C4-12-34-56")), "24:0a:c4:12:34:56");
    EXPECT_TRUE(WifiMacPrefixes::Matches(WifiMacPrefixes::Normalise(QStringLiteral("24-0A-C4-12-34-56"))));
}

// The table against Debian's ieee-data OUI list, as kept in the fixture
// (data/espressif-oui.sh says how it was made).
TEST(MacPrefix, TheThreeOctetEntriesAreTheModuleMakersInTheOuiList)
{
    QFile fixture(QStringLiteral(KX_TEST_DATA_DIR "/espressif-oui.csv"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QMap<QByteArray, QByteArray> makers; // "24:0a:c4" -> organisation
    for (const QByteArray& line : fixture.readAll().split('\n')) {
        const int comma = line.indexOf(',');
        if (comma != 6)
            continue;
        const QByteArray hex = line.left(6).toLower();
        makers.insert(hex.left(2) + ':' + hex.mid(2, 2) + ':' + hex.mid(4, 2), line.mid(7).trimmed());
    }

    ASSERT_EQ(WifiMacPrefixes::Count, 55);
    QSet<QByteArray> seen;
    int full = 0;
    for (int i = 0; i < WifiMacPrefixes::Count; ++i) {
        const QByteArray entry = WifiMacPrefixes::Entry(i);
        EXPECT_EQ(entry, entry.toLower());
        EXPECT_FALSE(seen.contains(entry)) << entry.constData();
        seen.insert(entry);
        if (entry.size() != 8)
            continue; // a zero-dropped repeat
        ++full;
        // 10:51:2c is not in the list of 2022 that the fixture comes from.
        if (entry == "10:51:2c") {
            EXPECT_FALSE(makers.contains(entry));
            continue;
        }
        EXPECT_EQ(makers.value(entry), "Espressif Inc.") << entry.constData();
    }
    EXPECT_EQ(full, 47);
    // Every assignment a short entry would reach past its octet belongs to
    // another maker, and is not matched.
    for (auto it = makers.constBegin(); it != makers.constEnd(); ++it) {
        if (it.value() != "Espressif Inc.") {
            EXPECT_FALSE(WifiMacPrefixes::Matches(it.key() + ":00:00:00")) << it.key().constData();
        }
    }
    EXPECT_EQ(WifiMacPrefixes::Entry(WifiMacPrefixes::Count), nullptr);
}
