/*
 * Checks how a new device's record is filled from a profile, changed by catalog data and written
 * back, and also the device types file, the digit parser and the simulator settings held in a
 * profile. FromProfile fills a NewDeviceInfo and ToProfile writes it out again; ApplyCatalogConfig
 * lays a maker's JSON and then a model's over the record. Most catalog tests use an empty catalog,
 * which shows the fallback to the protocol registry. The logging test swaps Qt's process-wide
 * message handler and has to put the old one back before its message list goes out of scope.
 */
#include "devicecore/devicecatalog.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/devicetypesfile.h"
#include "devicecore/digitstoint.h"
#include "devicecore/newdeviceinfo.h"
#include "devicecore/protocolregistry.h"
#include "fixtures.h"
#include "planning/simulatorsettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

TEST(NewDeviceInfo, TypeNameBecomesTheDeviceKeyAndPathSegmentsStay)
{
    const DeviceCatalog catalog;
    DeviceProfile profile = DeviceProfile::FromDescriptor(FindProtocolByName(QStringLiteral("GRBL")));
    // The path names a different maker than the type does, which makes it visible which of the two
    // each record field is taken from.
    profile.ProfilePath = QStringLiteral("SnapMaker/Ray");
    profile.GUID = QStringLiteral("Ab3dE5gH9k");
    profile.Width = 400;
    profile.SetInt(QStringLiteral("BaudRate"), 115200);

    NewDeviceInfo record;
    // A setting already in the record has to survive, because FromProfile merges the profile's
    // settings into it.
    record.Settings.insert("Kept", true);
    NewDeviceInfo::FromProfile(catalog, &profile, record);
    // The catalog path takes the type name, while maker and model come from the two halves of the
    // profile's path.
    EXPECT_EQ(record.CatalogPath, "GRBL");
    EXPECT_EQ(record.Maker, "SnapMaker");
    EXPECT_EQ(record.Model, "Ray");
    EXPECT_EQ(record.ProtocolName, "GRBL");
    EXPECT_EQ(record.Guid, "Ab3dE5gH9k");
    EXPECT_EQ(record.Width, 400.0f);
    EXPECT_EQ(record.ConnectionType, kConnSerial);
    EXPECT_TRUE(record.Settings.contains("Kept"));
    EXPECT_EQ(record.Settings.value("BaudRate").toDouble(), 115200.0);
    // The profile's own path survives in ProfileJson, although CatalogPath no longer holds it.
    EXPECT_EQ(record.ProfileJson.value("ProfilePath").toString(), "SnapMaker/Ray");

    DeviceProfile back;
    ASSERT_TRUE(NewDeviceInfo::ToProfile(catalog, record, &back, true));
    // The way back is not an exact inverse: the path is rebuilt from CatalogPath, so SnapMaker/Ray
    // comes back as GRBL.
    EXPECT_EQ(back.ProfilePath, "GRBL");
    EXPECT_EQ(back.ProfileMaker, "GRBL");
    EXPECT_EQ(back.Name, "GRBL");
    EXPECT_EQ(back.GUID, "Ab3dE5gH9k");
    EXPECT_EQ(back.Width, 400.0f);
    EXPECT_EQ(back.ConnectionType, kConnSerial);
    bool kept = false;
    EXPECT_TRUE(back.GetBool(QStringLiteral("Kept"), kept));
    EXPECT_TRUE(kept);
}

TEST(NewDeviceInfo, NullProfileAndEmptyTextsChangeNothing)
{
    const DeviceCatalog catalog;
    NewDeviceInfo record;
    record.DisplayName = QStringLiteral("mine");
    NewDeviceInfo::FromProfile(catalog, nullptr, record);
    EXPECT_EQ(record.DisplayName, "mine");
    // A null target is reported as false, so callers can tell it from a completed copy.
    EXPECT_FALSE(NewDeviceInfo::ToProfile(catalog, record, nullptr, false));

    DeviceProfile profile;
    profile.DisplayName = QStringLiteral("Workshop");
    profile.Info = QStringLiteral("10.0.0.5");
    // Its texts are empty apart from the protocol name set below. Empty means not given, so the
    // profile's own name and info must stay while the type name is replaced.
    NewDeviceInfo empty;
    empty.ProtocolName = QStringLiteral("Marlin");
    ASSERT_TRUE(NewDeviceInfo::ToProfile(catalog, empty, &profile, false));
    EXPECT_EQ(profile.DisplayName, "Workshop");
    EXPECT_EQ(profile.Info, "10.0.0.5");
    EXPECT_EQ(profile.Name, "Marlin");
}

TEST(NewDeviceInfo, TypeNameWithSlashSplitsKeepingSpaces)
{
    NewDeviceInfo record;
    record.Model = QStringLiteral("old");
    // This is a real type name that contains a slash. The blanks around it stay with their halves,
    // so joining them with a slash gives the name back unchanged.
    record.CatalogPath = QStringLiteral("Tarnix 2 / Core");
    record.SplitPath();
    EXPECT_EQ(record.Maker, "Tarnix 2 ");
    EXPECT_EQ(record.Model, " Core");
    record.CatalogPath = QStringLiteral("GRBL");
    record.SplitPath();
    EXPECT_EQ(record.Maker, "GRBL");
    // Without a slash only the maker is set, and the model keeps the value of the previous split.
    // Callers that reuse a record have to expect this.
    EXPECT_EQ(record.Model, " Core");
}

TEST(DeviceCatalog, EmptyCatalogAnswersAsForAnAbsentMaker)
{
    const DeviceCatalog catalog;
    DeviceCatalogEntry entry;
    // Set to true beforehand, so that a lookup that fails without clearing the entry would show.
    entry.Valid = true;
    EXPECT_FALSE(GetDeviceCatalogEntry(catalog, QStringLiteral("SnapMaker"), entry));
    EXPECT_FALSE(entry.Valid);

    bool modelFound = true;
    // A bare name succeeds even though the catalog holds nothing for it, so the return value does
    // not mean that an entry was found; Valid and modelFound tell that.
    EXPECT_TRUE(LookupCatalogPath(catalog, QStringLiteral("GRBL"), entry, modelFound));
    EXPECT_FALSE(entry.Valid);
    EXPECT_FALSE(modelFound);
    // With a model in the path the same empty catalog gives false.
    EXPECT_FALSE(LookupCatalogPath(catalog, QStringLiteral("SnapMaker/Ray"), entry, modelFound));

    // Without a catalog entry the maker's name is looked up as a type name, and the model does not
    // matter.
    EXPECT_EQ(FindCatalogEntryProtocol(catalog, QStringLiteral("GRBL"), QStringLiteral("any")),
              FindProtocolByName(QStringLiteral("GRBL")));
    EXPECT_EQ(FindCatalogEntryProtocol(catalog, QStringLiteral("SnapMaker"), QString()),
              FindProtocolByName(QStringLiteral("SnapMaker")));
    // Acme is neither in the catalog nor a registered type, which leaves nothing to fall back to.
    EXPECT_EQ(FindCatalogEntryProtocol(catalog, QStringLiteral("Acme"), QString()), nullptr);

    NewDeviceInfo record;
    record.ProtocolName = QStringLiteral("GRBL");
    record.CatalogPath = QStringLiteral("unchanged");
    // No match leaves the path as it was instead of clearing it.
    FindCatalogPathByName(catalog, record);
    EXPECT_EQ(record.CatalogPath, "unchanged");
}

TEST(DeviceCatalog, ApplyConfigKeepsWhatTheUserTypedWhenAsked)
{
    const DeviceCatalog catalog;
    DeviceCatalogEntry maker;
    maker.Valid = true;
    maker.Config = QJsonObject{{"Width", 111}, {"Height", 222}, {"DisplayName", "Maker name"},
                               {"MirrorX", true}, {"Info", "maker info"}, {"HomeOnStartup", false},
                               {"Settings", QJsonObject{{"EnableZ", true}}}};
    DeviceCatalogModelEntry model;
    model.Valid = true;
    // The model repeats Height and EnableZ but has no Width, Info or name, so the results show
    // both what a later layer replaces and what happens to a key it lacks.
    model.Config = QJsonObject{{"Height", 333}, {"Settings", QJsonObject{{"EnableZ", true}, {"ModelKey", 1}}}};

    NewDeviceInfo typed;
    typed.ProtocolName = QStringLiteral("GRBL");
    typed.CatalogPath = QStringLiteral("GRBL");
    typed.ConnectionType = kConnSerial;
    typed.DisplayName = QStringLiteral("My laser");
    typed.Width = 600;
    typed.Height = 400;
    typed.Info = QStringLiteral("typed");
    typed.HomeOnStartup = true;

    // Both runs start from their own copy of the same typed record, so the last argument is the
    // only difference between them.
    NewDeviceInfo kept = typed;
    EXPECT_TRUE(ApplyCatalogConfig(catalog, kept, maker, model, true));
    EXPECT_EQ(kept.DisplayName, "My laser");
    EXPECT_EQ(kept.Width, 600.0f);
    EXPECT_EQ(kept.Height, 400.0f);
    // The maker's true is not taken over either: the record's untouched default is kept like a
    // typed value.
    EXPECT_FALSE(kept.MirrorX);
    EXPECT_EQ(kept.Info, "typed");
    EXPECT_TRUE(kept.HomeOnStartup);
    // Settings are still merged in when the typed fields are kept, so the keys a model needs reach
    // the device.
    EXPECT_TRUE(kept.Settings.contains("ModelKey"));
    EXPECT_EQ(kept.ConnectionType, kConnSerial);

    NewDeviceInfo taken = typed;
    EXPECT_TRUE(ApplyCatalogConfig(catalog, taken, maker, model, false));
    // The model's layer comes last, and every read pass resets the geometry:
    // its height wins and the width it lacks falls back to the default.
    EXPECT_EQ(taken.Width, 300.0f);
    EXPECT_EQ(taken.Height, 333.0f);
    // Info and HomeOnStartup survive from the maker's layer although the model mentions neither,
    // unlike the fields that each pass resets.
    EXPECT_EQ(taken.Info, "maker info");
    EXPECT_FALSE(taken.HomeOnStartup);
    // Each read pass resets the name and origin; the model's has neither.
    EXPECT_EQ(taken.DisplayName, "GRBL");
    EXPECT_FALSE(taken.MirrorX);
}

TEST(DeviceTypesFile, OneIdentityEntryPerTypeInRegistryOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither folder exists yet, so the writer has to create the whole path before it can open the
    // file.
    const QString path = dir.path() + QStringLiteral("/new/folder/devices.json");
    ASSERT_TRUE(WriteDeviceTypesFile(path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(text, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Two types with the same name would share one key and make the object smaller than the
    // registry.
    EXPECT_EQ(root.size(), GetProtocolList().count);
    EXPECT_EQ(root.size(), 24);
    EXPECT_EQ(root.value("GRBL").toObject(),
              (QJsonObject{{"config", QJsonObject{{"Name", "GRBL"}, {"ProfilePath", "GRBL"}}}}));

    // A QJsonObject sorts its keys, so the parsed root cannot show the order in the file. The raw
    // text is searched instead, and -1 lets the first match lie at any position.
    int lastPosition = -1;
    for (MinNode* node = GetProtocolList().head; node; node = node->next) {
        const QString name = static_cast<ProtocolDescriptor*>(node)->Name;
        EXPECT_EQ(root.value(name).toObject().value("config").toObject(),
                  (QJsonObject{{"Name", name}, {"ProfilePath", name}}));
        // The closing quote keeps GRBL from matching GRBL-LPC, and the brace after the colon skips
        // places where the name is only a value.
        const int position = text.indexOf("\"" + name.toUtf8() + "\": {");
        EXPECT_GT(position, lastPosition) << name.toStdString();
        lastPosition = position;
    }
}

// Qt's message handler is a plain function pointer without user data, so the list to fill has to
// be reached through a global. It is null outside the capturing test.
QStringList* g_messages = nullptr;

// Appends the bare text of a message to the current list, and drops the message if no list is set.
void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_messages)
        g_messages->append(text);
}

TEST(DeviceTypesFile, OpenFailureIsLoggedAndReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where the folder should be: neither folder nor file can be made.
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    // Closing flushes the four bytes to disk before the writer is let loose on the path, and lets
    // f be opened again for the final check.
    f.close();

    QStringList messages;
    g_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    const bool written = WriteDeviceTypesFile(blocker + QStringLiteral("/devices.json"));
    // The old handler goes back in before the pointer is cleared and the local list is destroyed,
    // so later messages cannot reach a dead list.
    qInstallMessageHandler(previous);
    g_messages = nullptr;

    EXPECT_FALSE(written);
    // Only the presence of this text is required, so further messages from the attempt do no harm.
    EXPECT_TRUE(messages.contains(QStringLiteral("Couldn't open devices for writing"))) << messages.join('|');
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
}

TEST(DigitsToInt, KeepsOnlyDecimalDigits)
{
    struct Case
    {
        const char* text;
        int value;
    };
    // The sign is dropped like any other non-digit, so -42 gives 42. One past the largest int
    // gives 0 and is not clamped, so a result of 0 may mean no digits, a real zero or a number too
    // large.
    const Case cases[] = {
        {"115,200", 115200}, {"9600", 9600}, {"250 000 baud", 250000}, {"", 0}, {"none", 0},
        {"-42", 42}, {"2147483647", 2147483647}, {"2147483648", 0}, {"99999999999999999999", 0},
        {"000123", 123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitsToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(SimulatorKeys, WriteStoresTheThirteenKeysAndNothingElse)
{
    DeviceProfile profile;
    profile.SetString(QStringLiteral("Other"), QStringLiteral("untouched"));
    const SimulatorSettings defaults;
    defaults.WriteToProfile(&profile);
    // A null profile is accepted and has no effect.
    defaults.WriteToProfile(nullptr);

    // The corner tolerance is written as double(0.01f) because a float widened to double keeps its
    // rounding error and differs from the literal 0.01.
    const QJsonObject expected{
        {"Other", "untouched"},
        {"Sim_MaxSpeedX", 500.0}, {"Sim_MaxSpeedY", 400.0}, {"Sim_MaxAccelX", 3000.0},
        {"Sim_MaxAccelY", 3000.0}, {"Sim_ScanAccelX", 3000.0}, {"Sim_ScanAccelY", 3000.0},
        {"Sim_RapidSpeed", 400.0}, {"Sim_CornerTolerance", double(0.01f)}, {"Sim_GlobalFactor", 1.0},
        {"Sim_SpeedFactor", 1.0}, {"Sim_MinCornerSpeed", 1.0}, {"Sim_FastWhiteScan", false},
        {"Sim_FastWhiteScanSpeed", 400.0},
    };
    // The whole object is compared, so an extra key fails the test just as a missing or changed
    // one does.
    EXPECT_EQ(profile.Settings, expected);
}

TEST(SimulatorKeys, ValuesComeBackFromTheProfile)
{
    SimulatorSettings written;
    written.MaxSpeedX = 123.5f;
    written.MinCornerSpeed = 2.25f;
    written.FastWhiteScan = true;
    // 0.1 has no exact float form, but a float widened to double and narrowed again gives the same
    // float, so the exact comparison below holds.
    written.FastWhiteScanSpeed = 0.1f;
    written.MaxSpeedZ = 7;   // never stored
    DeviceProfile profile;
    written.WriteToProfile(&profile);

    SimulatorSettings read;
    read.LoadFromProfile(&profile);
    EXPECT_EQ(read.MaxSpeedX, 123.5f);
    EXPECT_EQ(read.MinCornerSpeed, 2.25f);
    EXPECT_TRUE(read.FastWhiteScan);
    EXPECT_EQ(read.FastWhiteScanSpeed, 0.1f);
    // The reader shows its default of 100 and not the 7 written, since no key carries the Z speed.
    EXPECT_EQ(read.MaxSpeedZ, 100.0f);

    // A missing or mistyped key keeps the value.
    profile.RemoveSetting(QStringLiteral("Sim_MaxSpeedX"));
    profile.SetString(QStringLiteral("Sim_RapidSpeed"), QStringLiteral("fast"));
    SimulatorSettings partial;
    // The value 1 differs from the default of 500, so it tells a kept value from one reset to the
    // default.
    partial.MaxSpeedX = 1;
    partial.LoadFromProfile(&profile);
    EXPECT_EQ(partial.MaxSpeedX, 1.0f);
    EXPECT_EQ(partial.RapidSpeed, 400.0f);
    partial.LoadFromProfile(nullptr);
}

} // namespace
