/*
 * Tests the device list in Preferences: reading it from JSON, merging and importing further
 * devices, and copying or replacing it. ReadJson also repairs what it reads, making identifiers
 * unique, renaming old drivers and moving library paths, so many tests feed it raw objects and
 * look at the resulting DeviceList. The list owns its devices, while AppState holds only a plain
 * pointer to the current one, which is why replacing the list has a test of its own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "foundation/appstate.h"
#include "devicecore/deviceprofile.h"
#include "services/preferences.h"
#include "services/usabledevices.h"

namespace {

// Builds the smallest JSON device the tests need.
QJsonObject Device(const QString& name, const QString& display, const QString& guid = QString())
{
    QJsonObject d{{"Name", name}, {"Type", "Serial"}, {"DisplayName", display}};
    // A null string, the default argument, leaves the key out altogether, while an empty but
    // non-null one is still written. The identifier test needs both forms.
    if (!guid.isNull())
        d.insert("GUID", guid);
    return d;
}

// The form expected of identifiers made by Preferences. The anchors matter: without them a longer
// string holding ten such characters would pass.
bool IsTenLettersAndDigits(const QString& s)
{
    return QRegularExpression("^[A-Za-z0-9]{10}$").match(s).hasMatch();
}

TEST(PreferencesDevices, IdentifiersAreMadeUnique)
{
    Preferences p;
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{Device("GRBL", "A", "abcdefghij"),
                                                     Device("GRBL", "B", "abcdefghij"),
                                                     Device("GRBL", "C"),
                                                     Device("GRBL", "D", "")}}});
    ASSERT_EQ(p.DeviceList.size(), 4u);
    // The first device with a given identifier keeps it; the second, with the same one, gets a new
    // one.
    EXPECT_EQ(p.DeviceList[0]->GUID, "abcdefghij");
    QSet<QString> seen;
    for (const auto& d : p.DeviceList) {
        EXPECT_TRUE(IsTenLettersAndDigits(d->GUID)) << d->GUID.toStdString();
        seen.insert(d->GUID);
    }
    // A set drops repeats, so four entries mean four different identifiers.
    EXPECT_EQ(seen.size(), 4);
}

TEST(PreferencesDevices, OlderDriverNamesAreRenamed)
{
    // Pairs of the name in the file and the name after reading. One old name is the beginning of
    // another and the two lead to different drivers, so a match on the beginning would go wrong.
    // The last two rows show that a current name stays and that letter case counts.
    const struct { const char* before; const char* after; } cases[] = {
        {"Smoothie", "Smoothieware"}, {"Cohesion3D (Smoothie)", "Smoothieware"},
        {"Cohesion3D (GRBL)", "GRBL-LPC"}, {"Gerbil (GRBL)", "GRBL"}, {"Gistroy (GRBL)", "GRBL"},
        {"Due (GRBL)", "GRBL"}, {"LaserLine NX-01", "GRBL"}, {"Kent Lasers Solo-SE", "Trocen-AWC"},
        {"Grendale Laser - HP", "Trocen-AWC"}, {"LaserUp (Ruida)", "Ruida"}, {"Grendale Laser", "Ruida"},
        {"Tarnix 2", "Tarnix 2 / Core"}, {"GRBL", "GRBL"}, {"smoothie", "smoothie"},
    };
    QJsonArray list;
    for (const auto& c : cases)
        list.append(Device(c.before, c.before));
    Preferences p;
    p.ReadJson(QJsonObject{{"DeviceList", list}});
    // Checked first, because the loop indexes DeviceList by the row of the table; a skipped device
    // would shift the rows after it.
    ASSERT_EQ(p.DeviceList.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(p.DeviceList[i]->Name, QString(cases[i].after)) << cases[i].before;
        // Home on startup is expected for every row but the one whose new name is compared here;
        // none of the objects holds that setting.
        EXPECT_EQ(p.DeviceList[i]->HomeOnStartup, QString(cases[i].after) != "Tarnix 2 / Core") << cases[i].before;
    }
}

TEST(PreferencesDevices, ElementsThatAreNotDevicesAreSkipped)
{
    Preferences p;
    // A number, a string and an object with an unknown Type come before the valid device, so a bad
    // element must not end the reading.
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{1, "x", QJsonObject{{"Name", "GRBL"}, {"Type", "Telepathy"}},
                                                     Device("GRBL", "ok")}}});
    ASSERT_EQ(p.DeviceList.size(), 1u);
    EXPECT_EQ(p.DeviceList[0]->DisplayName, "ok");

    p.ReadJson(QJsonObject{{"DeviceList", "nonsense"}});
    // A value that is not an array empties the list instead of keeping the devices read before.
    EXPECT_TRUE(p.DeviceList.empty());
}

TEST(PreferencesDevices, LibraryPathMovesIntoListsAndDevices)
{
    QJsonObject withLib = Device("GRBL", "own");
    withLib.insert("LastDevLibraryPath", "B");
    Preferences p;
    // The first device has no library path and takes the global one, A; the second keeps its own,
    // B. Both paths end up in MaterialLibraries, and the global setting is emptied once it has
    // been handed on.
    p.ReadJson(QJsonObject{{"LastLibraryPath", "A"},
                           {"DeviceList", QJsonArray{Device("GRBL", "empty"), withLib}}});
    EXPECT_EQ(p.MaterialLibraries, (QStringList{"A", "B"}));
    EXPECT_EQ(p.DeviceList[0]->LastDevLibraryPath, "A");
    EXPECT_EQ(p.DeviceList[1]->LastDevLibraryPath, "B");
    EXPECT_TRUE(p.LastLibraryPath.isEmpty());
}

TEST(PreferencesDevices, DevicesRoundTripAndCopyDeeply)
{
    Preferences p;
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{Device("GRBL", "one", "aaaaaaaaaa"),
                                                     Device("Ruida", "two", "bbbbbbbbbb")}}});
    Preferences back;
    back.ReadJson(p.WriteJson());
    ASSERT_EQ(back.DeviceList.size(), 2u);
    EXPECT_EQ(back.DeviceList[1]->DisplayName, "two");
    // The identifier is already valid and unique, so a round trip must not replace it.
    EXPECT_EQ(back.DeviceList[1]->GUID, "bbbbbbbbbb");

    Preferences copy;
    // Assignment has to create new devices. If the two lists shared them, renaming one in the copy
    // would also rename it in the original.
    copy = p;
    ASSERT_EQ(copy.DeviceList.size(), 2u);
    EXPECT_NE(copy.DeviceList[0].get(), p.DeviceList[0].get());
    copy.DeviceList[0]->DisplayName = "changed";
    EXPECT_EQ(p.DeviceList[0]->DisplayName, "one");
}

// The application's current device is an entry of the global list; replacing
// the list must not leave it pointing at a deleted device.
TEST(PreferencesDevices, ReplacingTheListClearsTheCurrentDevice)
{
    AppState app;
    Preferences p;
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{Device("GRBL", "one")}}});
    // A plain pointer into the list, without ownership; it is valid only as long as this entry
    // exists.
    app.deviceProfile = p.DeviceList[0].get();
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{Device("GRBL", "two")}}});
    EXPECT_EQ(app.deviceProfile, nullptr);

    app.deviceProfile = p.DeviceList[0].get();
    // Assignment drops the old devices too, so it has to clear the pointer just as ReadJson does.
    p = Preferences();
    EXPECT_EQ(app.deviceProfile, nullptr);
}

TEST(PreferencesDevices, MergeGivesUniqueNamesAndIdentifiers)
{
    Preferences p;
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{Device("GRBL", "Laser", "aaaaaaaaaa"),
                                                     Device("GRBL", "Laser (1)", "bbbbbbbbbb")}}});
    // Adds to the list instead of replacing it, and returns the last device added. An incoming
    // name already in use gets the first free number: Laser and Laser (1) are taken, so it becomes
    // Laser (2). The second Cutter clashes with the first, which was added just before it.
    DeviceProfile* last = p.MergeDeviceList(QJsonObject{{"DeviceList", QJsonArray{
        Device("GRBL", "Laser", "aaaaaaaaaa"), Device("GRBL", "Cutter"), Device("GRBL", "Cutter")}}});
    ASSERT_EQ(p.DeviceList.size(), 5u);
    EXPECT_EQ(last, p.DeviceList.back().get());
    EXPECT_EQ(p.DeviceList[0]->GUID, "aaaaaaaaaa") << "the device already there keeps its identifier";
    EXPECT_EQ(p.DeviceList[2]->DisplayName, "Laser (2)");
    // Keeps the name the device had in the file, but only when it had to be changed; the first
    // Cutter leaves it empty.
    EXPECT_EQ(p.DeviceList[2]->PreviousDisplayName, "Laser");
    EXPECT_NE(p.DeviceList[2]->GUID, "aaaaaaaaaa");
    EXPECT_TRUE(IsTenLettersAndDigits(p.DeviceList[2]->GUID));
    EXPECT_EQ(p.DeviceList[3]->DisplayName, "Cutter");
    EXPECT_TRUE(p.DeviceList[3]->PreviousDisplayName.isEmpty());
    EXPECT_EQ(p.DeviceList[4]->DisplayName, "Cutter (1)");

    // With nothing to add there is no last device, so the result is null and the list keeps its
    // five entries.
    EXPECT_EQ(p.MergeDeviceList(QJsonObject{}), nullptr);
    EXPECT_EQ(p.MergeDeviceList(QJsonObject{{"DeviceList", QJsonArray{}}}), nullptr);
    EXPECT_EQ(p.DeviceList.size(), 5u);
}

TEST(PreferencesDevices, ImportDeviceFile)
{
    QTemporaryDir dir;
    struct Case { const char* name; QByteArray content; bool added; };
    // A null array stands for a file that is never written, an empty one for a file of zero bytes.
    // The rows differ in how the import fails, but each failure must give null and leave the list
    // empty.
    const Case cases[] = {
        {"missing", QByteArray(), false},
        {"empty", QByteArray(""), false},
        {"garbage", QByteArray("{\"DeviceList\": [ "), false},
        {"no devices", QByteArray("{\"Other\": 1}"), false},
        {"one device", QJsonDocument(QJsonObject{{"DeviceList", QJsonArray{Device("GRBL", "New")}}}).toJson(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/" + c.name + ".kxdev";
        // Only isNull tells the first two rows apart, as isEmpty is true for both.
        if (!c.content.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        Preferences p;
        DeviceProfile* d = p.ImportDeviceFile(path);
        // The pointer and the list size must agree: a device is returned exactly when one was
        // added.
        EXPECT_EQ(d != nullptr, c.added);
        EXPECT_EQ(p.DeviceList.size(), c.added ? 1u : 0u);
        if (d) {
            EXPECT_EQ(d->DisplayName, "New");
        }
    }
}

// A file with devices read as an overlay replaces them; one without keeps
// them (an overlay changes only the keys it holds).
TEST(PreferencesDevices, OverlayWithoutDevicesKeepsThem)
{
    Preferences p;
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{Device("GRBL", "one")}}});
    // The key is absent from this object, so the overlay leaves the devices alone.
    p.ReadJson(QJsonObject{{"GridShade", 192}}, Preferences::ReadMode::Overlay);
    EXPECT_EQ(p.DeviceList.size(), 1u);
    // Here the key is present with an empty array, which counts as a value and clears the list.
    p.ReadJson(QJsonObject{{"DeviceList", QJsonArray{}}}, Preferences::ReadMode::Overlay);
    EXPECT_TRUE(p.DeviceList.empty());
}

} // namespace

namespace {

TEST(PreferencesDevices, OnlyDevicesOfARegisteredTypeAreUsable)
{
    // Driver names of the devices in the list, and how many of them should be usable. The count is
    // of devices, not of distinct types, so the same driver twice gives 2.
    const struct {
        QStringList names;
        int usable;
    } cases[] = {
        {{}, 0},
        {{"GRBL"}, 1},
        {{"NoSuchController"}, 0},
        {{"GRBL", "NoSuchController", "GRBL"}, 2},
        {{"grbl"}, 0},  // type names are matched exactly
    };
    for (const auto& c : cases) {
        Preferences p;
        for (const QString& name : c.names) {
            // Added straight to the list rather than through ReadJson, so the names reach the
            // count just as the table gives them.
            p.DeviceList.push_back(std::make_unique<DeviceProfile>());
            p.DeviceList.back()->Name = name;
        }
        EXPECT_EQ(CountUsableDevices(p), c.usable) << c.names.join(',').toStdString();
    }
}

}  // namespace
