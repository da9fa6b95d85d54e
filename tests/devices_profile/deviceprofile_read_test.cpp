/*
 * Checks reading and writing of a device profile's JSON apart from its layers. The fixture cases
 * read a file into a profile already filled with odd values, which shows for each field whether a
 * pass sets it, resets it or leaves it alone. The layering tests read a second object over a first
 * one. The write tests cover the identity-only form, foreign keys, number formatting under another
 * locale and connection types the program does not know. At the end, profiles are written and read
 * again to show that nothing is lost on the way.
 */
#include "devicecore/deviceguid.h"
#include "devicecore/deviceprofile.h"
#include "fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <clocale>
#include <functional>

namespace {

// A profile with values that differ from every reader default, so a reader
// that wrongly resets or keeps a field shows up.
DeviceProfile Seeded()
{
    DeviceProfile p;
    // A failed read of the type must leave this value, so the cases that expect false look for it
    // again.
    p.ConnectionType = kConnTCP;
    p.ProfileModel = QStringLiteral("seed model");
    p.ReverseIntervals = {{10, 1, 2}};
    p.UserCoords = {UserCoordinate{QStringLiteral("seed"), 1, 2, 3, true}};
    p.MirrorX = true;
    p.MirrorY = true;
    p.Width = 1;
    p.Height = 1;
    return p;
}

// One row of the table below: the file to read, what ReadJson has to return, and the checks on the
// resulting profile.
struct ReadCase
{
    // The part before the first dot also becomes the test's name, so it has to be unique and made
    // of letters, digits and underscores.
    const char* fixture;
    // False means that no known connection type was found. The other fields are read all the same.
    bool result;
    std::function<void(const DeviceProfile&)> check;
};

class DeviceProfileRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(DeviceProfileRead, FixtureGivesExpectedProfile)
{
    const ReadCase& c = GetParam();
    // Each case starts from a fresh seed, so the cases do not depend on their order.
    DeviceProfile p = Seeded();
    EXPECT_EQ(p.ReadJson(LoadFixture(QString::fromLatin1(c.fixture))), c.result);
    c.check(p);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DeviceProfileRead,
    ::testing::Values(
        ReadCase{"grbl_serial_minimal.json", true,
                 [](const DeviceProfile& p) {
                     EXPECT_EQ(p.DisplayName, "GRBL - Serial");
                     EXPECT_EQ(p.Width, 300.0f);
                     EXPECT_EQ(p.Height, 200.0f);
                     EXPECT_EQ(p.ProcessOffsetX, 0.0f);
                     EXPECT_EQ(p.Laser2OffsetY, 0.0f);
                     // The seed had both mirror flags set; a pass resets them when the file does
                     // not turn them on.
                     EXPECT_FALSE(p.MirrorX);
                     EXPECT_FALSE(p.MirrorY);
                     EXPECT_TRUE(p.HomeOnStartup);
                     EXPECT_EQ(p.ConnectionType, kConnSerial);
                     EXPECT_EQ(p.ProfilePath, "GRBL");
                     // Absent lists keep what the profile had.
                     EXPECT_EQ(p.ReverseIntervals.size(), 1);
                     // The single entry is the seed's own.
                     EXPECT_EQ(p.UserCoords.size(), 1);
                 }},
        ReadCase{"type_lowercase.json", false,
                 [](const DeviceProfile& p) { EXPECT_EQ(p.ConnectionType, kConnTCP); }},
        ReadCase{"type_display_text.json", false,
                 [](const DeviceProfile& p) {
                     EXPECT_EQ(p.ConnectionType, kConnTCP);
                     // The type text was refused, yet the name was still taken from the file.
                     EXPECT_EQ(p.DisplayName, "GRBL - USB");
                 }},
        ReadCase{"width_string.json", true,
                 [](const DeviceProfile& p) {
                     // The seed's width was 1. The 300 is also what a pass without any width gives
                     // in the layering test below.
                     EXPECT_EQ(p.Width, 300.0f);
                     EXPECT_EQ(p.Height, 150.0f);
                 }},
        ReadCase{"marlin_empty_path.json", true,
                 [](const DeviceProfile& p) {
                     // An empty path falls back to the device name. It has no slash, so all of it
                     // becomes the maker, and the model keeps its seeded value.
                     EXPECT_EQ(p.ProfilePath, "Marlin");
                     EXPECT_EQ(p.ProfileMaker, "Marlin");
                     EXPECT_EQ(p.ProfileModel, "seed model");
                 }},
        ReadCase{"path_double_slash.json", true,
                 [](const DeviceProfile& p) {
                     EXPECT_EQ(p.ProfileMaker, "a");
                     // Here a slash is present, so the model is set, even though the part after
                     // the first slash is empty.
                     EXPECT_EQ(p.ProfileModel, "");
                 }},
        ReadCase{"reverse_intervals_mixed.json", true,
                 [](const DeviceProfile& p) {
                     // The list replaces the seeded interval; unlike the layer lists, it is not
                     // added to what was there.
                     ASSERT_EQ(p.ReverseIntervals.size(), 3);
                     EXPECT_EQ(p.ReverseIntervals[0].LineShift, 0.1f);
                     EXPECT_EQ(p.ReverseIntervals[1].Speed, 200.0f);
                     // A member that is missing reads as 0.
                     EXPECT_EQ(p.ReverseIntervals[1].StartAdjust, 0.0f);
                     EXPECT_EQ(p.ReverseIntervals[2].StartAdjust, 0.6f);
                 }},
        ReadCase{"reverse_intervals_empty.json", true,
                 [](const DeviceProfile& p) { EXPECT_TRUE(p.ReverseIntervals.isEmpty()); }},
        ReadCase{"guid_valid.json", true, [](const DeviceProfile& p) { EXPECT_EQ(p.GUID, "Ab3dE5gH9k"); }},
        ReadCase{"guid_path.json", true,
                 [](const DeviceProfile& p) {
                     // An unusable GUID is replaced by a new valid one. Its value is not known
                     // beforehand, so only its form is checked.
                     EXPECT_TRUE(IsValidDeviceGuid(p.GUID)) << p.GUID;
                     EXPECT_FALSE(p.GUID.contains(QLatin1Char('/')));
                 }},
        ReadCase{"guid_non_ascii.json", true,
                 [](const DeviceProfile& p) {
                     EXPECT_TRUE(IsValidDeviceGuid(p.GUID)) << p.GUID;
                     EXPECT_NE(p.GUID, QString::fromUtf8("Ab3dE5gH9ä"));
                 }},
        ReadCase{"type_unknown.json", false,
                 [](const DeviceProfile& p) {
                     EXPECT_EQ(p.ConnectionType, kConnTCP);
                     // The unknown type text is kept beside the unchanged connection type, so that
                     // writing can give it back.
                     EXPECT_EQ(p.UnregisteredType(), "Bluetooth");
                     EXPECT_EQ(p.DisplayName, "Shop laser");
                     EXPECT_EQ(p.Width, 420.0f);
                 }},
        ReadCase{"full_profile.json", true,
                 [](const DeviceProfile& p) {
                     EXPECT_EQ(p.ConnectionType, kConnTCP);
                     // The path "Tarnix 2 / Core" is cut at the slash without trimming, so the
                     // blanks around it stay in both parts.
                     EXPECT_EQ(p.ProfileMaker, "Tarnix 2 ");
                     EXPECT_EQ(p.ProfileModel, " Core");
                     EXPECT_EQ(p.Info, "192.168.1.40");
                     EXPECT_TRUE(p.MirrorX);
                     EXPECT_FALSE(p.HomeOnStartup);
                     EXPECT_EQ(p.Laser2OffsetX, 10.1f);
                     ASSERT_EQ(p.UserCoords.size(), 2);
                     EXPECT_TRUE(p.UserCoords[0].IncludeZ);
                     EXPECT_EQ(p.UserCoords[1].Name, "Park");
                     EXPECT_FALSE(p.UserCoords[1].IncludeZ);
                     // An entry without a Z position reads it as 0.
                     EXPECT_EQ(p.UserCoords[1].ZPos, 0.0f);
                     EXPECT_EQ(p.Checklist, "Air on\nLid closed");
                     EXPECT_EQ(p.Settings.value("NetworkPort").toDouble(), 23.0);
                 }}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // GoogleTest does not accept a dot in a test name, so "guid_valid.json" becomes
        // "guid_valid".
        std::string name = info.param.fixture;
        name = name.substr(0, name.find('.'));
        return name;
    });

// Reads a full profile and then a small object over it, and sorts the fields into those that are
// reset, those that are replaced and those that survive.
TEST(DeviceProfileReadLayering, LaterPassOverwritesOnlyWhatItHolds)
{
    DeviceProfile p;
    ASSERT_TRUE(p.ReadJson(LoadFixture(QStringLiteral("full_profile.json"))));
    // A second object without "Type" reports false but keeps the type; it
    // resets geometry, display name and origin and replaces settings whole.
    QJsonObject layer{{"Name", "GRBL"}, {"Info", "second"}, {"Settings", QJsonObject{{"A", 1}}}};
    EXPECT_FALSE(p.ReadJson(layer));
    EXPECT_EQ(p.ConnectionType, kConnTCP);
    EXPECT_EQ(p.Name, "GRBL");
    // With no display name in the second object, the name takes its place.
    EXPECT_EQ(p.DisplayName, "GRBL");
    // The path, the GUID and the user coordinates are not in the second object and keep their
    // first values.
    EXPECT_EQ(p.ProfilePath, "Tarnix 2 / Core");
    EXPECT_EQ(p.Width, 300.0f);
    EXPECT_EQ(p.ProcessOffsetX, 0.0f);
    EXPECT_FALSE(p.MirrorX);
    EXPECT_TRUE(p.EnableProcessOffset);
    EXPECT_EQ(p.Info, "second");
    EXPECT_EQ(p.GUID, "k3Jd9QpLx2");
    EXPECT_EQ(p.UserCoords.size(), 2);
    // The settings are not merged: the keys of the first pass are gone.
    EXPECT_EQ(p.Settings, (QJsonObject{{"A", 1}}));
}

// Gives known keys values of the wrong kind. Lists, settings and checklist then keep their old
// content as if the key were absent, and the return value is still true because the type is fine.
TEST(DeviceProfileReadLayering, NotAnObjectIsIgnoredForEveryList)
{
    DeviceProfile p = Seeded();
    QJsonObject json{{"Name", "GRBL"}, {"Type", "Serial"}, {"ReverseIntervals", 5}, {"UserCoords", "x"},
                     {"Settings", QJsonArray{1, 2}}, {"MirrorX", 1}, {"Checklist", false}};
    p.Settings.insert("Kept", true);
    p.Checklist = QStringLiteral("old");
    EXPECT_TRUE(p.ReadJson(json));
    EXPECT_EQ(p.ReverseIntervals.size(), 1);
    EXPECT_EQ(p.UserCoords.size(), 1);
    EXPECT_TRUE(p.Settings.contains("Kept"));
    EXPECT_FALSE(p.MirrorX);   // reset by the pass, not read from a number
    EXPECT_EQ(p.Checklist, "old");
}

// A profile that was never read has no connection, and this state is written as a type of its own,
// not left out.
TEST(DeviceProfileWrite, ConstructedProfileHasConnectionTypeNone)
{
    DeviceProfile p;
    EXPECT_EQ(p.ConnectionType, kConnNone);
    EXPECT_EQ(p.DisplayName, "unnamed");
    QJsonObject json;
    p.WriteJson(json, false);
    EXPECT_EQ(json.value("Type").toString(), "None");
}

TEST(DeviceProfileWrite, IdentityOnlyWritesNameAndProfilePath)
{
    DeviceProfile p;
    ASSERT_TRUE(p.ReadJson(LoadFixture(QStringLiteral("grbl_serial_minimal.json"))));
    // Reading had filled the path in; clearing it makes the write supply it from the name.
    p.ProfilePath.clear();
    QJsonObject json;
    EXPECT_TRUE(p.WriteJson(json, true));
    // Comparing the whole object shows that no other key is written in this form.
    EXPECT_EQ(json, (QJsonObject{{"Name", "GRBL"}, {"ProfilePath", "GRBL"}}));
    // The write also stores the path in the profile itself, which is why WriteJson cannot be
    // called on a const one.
    EXPECT_EQ(p.ProfilePath, "GRBL");
}

// WriteJson adds to the object it is given. Empty lists get no key, whereas settings and geometry
// are written even when nothing was set.
TEST(DeviceProfileWrite, LeavesForeignKeysAndSkipsEmptyLists)
{
    DeviceProfile p;
    QJsonObject json{{"Vendor", "kept"}};
    p.WriteJson(json, false);
    EXPECT_EQ(json.value("Vendor").toString(), "kept");
    EXPECT_FALSE(json.contains("UserCoords"));
    EXPECT_FALSE(json.contains("ReverseIntervals"));
    EXPECT_TRUE(json.contains("Settings"));
    EXPECT_TRUE(json.contains("Width"));
}

TEST(DeviceProfileWrite, FloatsAreWrittenFromTheirSinglePrecisionValueInAnyLocale)
{
    // A German desktop must not turn the number into "0,1...".
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    // Where this locale is not installed the call changes nothing; the Qt default set below does
    // not depend on it.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // A default-constructed QLocale is a copy of the current default, so it has to be made before
    // the default changes.
    const QLocale oldDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    DeviceProfile p;
    p.Width = 0.1f;
    p.SetFloat(QStringLiteral("Speed"), 0.1f);
    QJsonObject json;
    p.WriteJson(json, false);
    // The text has to be produced while the German locales are active, since formatting is what is
    // being tested.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);

    // Both locales are put back before the checks, so these and later tests run in the usual one.
    QLocale::setDefault(oldDefault);
    std::setlocale(LC_ALL, oldLocale.c_str());

    // The float nearest to 0.1 is 0.10000000149011612 when widened to double. Writing plain 0.1
    // would mean that the value had been rounded on the way.
    EXPECT_TRUE(text.contains("\"Width\":0.10000000149011612")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"Speed\":0.10000000149011612")) << text.toStdString();
    DeviceProfile back;
    back.ReadJson(QJsonDocument::fromJson(text).object());
    // Narrowing the long number gives exactly the same float again, so the comparison needs no
    // tolerance.
    EXPECT_EQ(back.Width, 0.1f);
}

// A profile with a type this program does not know must survive being saved, so that its device is
// not lost or changed.
TEST(DeviceProfileWrite, UnknownConnectionTypeKeepsIdentityGeometryAndTypeText)
{
    DeviceProfile p;
    ASSERT_FALSE(p.ReadJson(LoadFixture(QStringLiteral("type_unknown.json"))));
    QJsonObject json;
    p.WriteJson(json, false);
    EXPECT_EQ(json.value("Name").toString(), "GRBL");
    EXPECT_EQ(json.value("Type").toString(), "Bluetooth");
    EXPECT_EQ(json.value("DisplayName").toString(), "Shop laser");
    EXPECT_EQ(json.value("Width").toDouble(), 420.0);
    EXPECT_EQ(json.value("GUID").toString(), "Qw12Er34Ty");

    // Written and read again, the device is still the same one.
    DeviceProfile again;
    // The type is still unknown on the second read, so false is the right answer here too.
    EXPECT_FALSE(again.ReadJson(json));
    QJsonObject json2;
    again.WriteJson(json2, false);
    // Comparing whole objects covers every written key, including those not checked one by one
    // above.
    EXPECT_EQ(json, json2);

    // Once a connection type is chosen, that one is written.
    again.ConnectionType = kConnSerial;
    again.WriteJson(json2, false);
    EXPECT_EQ(json2.value("Type").toString(), "Serial");
}

TEST(DeviceProfileRoundTrip, ReadWriteReadGivesTheSameObject)
{
    // All three files hold a known type, so the second read has to return true.
    for (const char* fixture : {"full_profile.json", "grbl_serial_minimal.json", "reverse_intervals_mixed.json"}) {
        SCOPED_TRACE(fixture);
        DeviceProfile first;
        first.ReadJson(LoadFixture(QString::fromLatin1(fixture)));
        QJsonObject written;
        first.WriteJson(written, false);

        // Through the text form, as the preferences store it.
        const QByteArray text = QJsonDocument(written).toJson();
        DeviceProfile second;
        EXPECT_TRUE(second.ReadJson(QJsonDocument::fromJson(text).object()));
        QJsonObject rewritten;
        second.WriteJson(rewritten, false);
        // A second write that differs would mean that a value changes each time the preferences
        // are saved.
        EXPECT_EQ(written, rewritten);

        // Equal JSON would not reveal a field that both writes leave out, so the two profiles are
        // also compared directly.
        EXPECT_EQ(second.DisplayName, first.DisplayName);
        EXPECT_EQ(second.ConnectionType, first.ConnectionType);
        EXPECT_EQ(second.Laser2OffsetX, first.Laser2OffsetX);
        EXPECT_EQ(second.ReverseIntervals.size(), first.ReverseIntervals.size());
        for (int i = 0; i < first.ReverseIntervals.size(); ++i) {
            EXPECT_EQ(second.ReverseIntervals[i].Speed, first.ReverseIntervals[i].Speed);
            EXPECT_EQ(second.ReverseIntervals[i].LineShift, first.ReverseIntervals[i].LineShift);
            EXPECT_EQ(second.ReverseIntervals[i].StartAdjust, first.ReverseIntervals[i].StartAdjust);
        }
        EXPECT_EQ(second.UserCoords.size(), first.UserCoords.size());
        EXPECT_EQ(second.Settings, first.Settings);
    }
}

} // namespace
