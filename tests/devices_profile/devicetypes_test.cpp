/*
 * Compares the protocol registry, the defaults that a type gives to a profile, and the list of
 * connection types with tables written out by hand. TypeTable holds the expected device types; one
 * test walks the registry's linked list beside it, and others look up each type by name. Since the
 * expected values are not taken from the registry, a changed type has to be changed here as well.
 * The connection types are checked by position, key and number, and the numbers then drive the
 * profile's network query.
 */
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "fixtures.h"

#include <QFile>
#include <QImage>

#include <vector>

namespace {

// The device-type table as the product documents it, in display order.
struct TypeRow
{
    const char* name;
    // The order matters: the first entry is the connection that a new profile of this type starts
    // with.
    std::vector<int> connections;
    // A type without a preset size has 0 x 0 here, and a profile made from it keeps these zeros.
    float width, height;
    bool mirrorX, mirrorY;
    bool home, enableZ;
    const char* kind;
    // The leading colon marks a path into the Qt resources linked into the program, not a file on
    // disk.
    const char* icon;
};

// The table is built on the first call and lives until the program ends, so tests can hold
// references to its rows.
const std::vector<TypeRow>& TypeTable()
{
    static const std::vector<TypeRow> rows = {
        {"No Machine", {kConnNone}, 300, 200, false, false, false, false, "GCode", ":/res/icons/ghostie.png"},
        {"CanCam", {kConnSerial}, 0, 0, false, false, false, false, "GCode", ":/res/graphics/cancam_logo.png"},
        {"Custom GCode", {kConnSerial, kConnTCP}, 0, 0, false, false, false, false, "GCode", ":/res/icons/kestrelux-square-256.png"},
        {"Gerbil-STM", {kConnSerial}, 0, 0, false, false, true, false, "GCode", ":/res/icons/gerbil_logo.png"},
        {"GRBL", {kConnSerial, kConnTCP}, 0, 0, false, false, true, false, "GCode", ":/res/icons/grbl_logo.png"},
        {"GRBL-LPC", {kConnSerial, kConnTCP}, 300, 200, false, false, true, false, "GCode", ":/res/icons/grbl_logo.png"},
        {"GRBL-M3 (1.1e or earlier)", {kConnSerial}, 0, 0, false, false, true, false, "GCode", ":/res/icons/grbl_logo.png"},
        {"LinuxCNC", {kConnNone}, 0, 0, false, false, false, false, "GCode", ":/res/icons/linuxcnc_logo.png"},
        {"Marlin", {kConnSerial}, 0, 0, false, false, false, false, "GCode", ":/res/icons/marlin_logo.png"},
        {"Smoothieware", {kConnSerial}, 300, 200, false, false, true, false, "GCode", ":/res/icons/smoothie-icon.png"},
        {"SnapMaker", {kConnSerial}, 0, 0, false, false, false, false, "GCode", ":/res/icons/marlin_logo.png"},
        {"BSLFiber", {kConnNone}, 0, 0, false, false, false, false, "Galvo", ":/res/icons/BSL_logo.png"},
        {"Cubiio 2", {kConnHTTP}, 0, 0, false, false, true, true, "GCode", ":/res/icons/Cubiio-Logo.png"},
        {"Tarnix 1 A3", {kConnSerial}, 410, 285, false, false, true, false, "GCode", ":/res/icons/quorren-logo-w.png"},
        {"Tarnix 1 A4", {kConnSerial}, 300, 210, false, false, true, false, "GCode", ":/res/icons/quorren-logo-w.png"},
        {"Tarnix 2 / Core", {kConnSerial, kConnTCP}, 500, 300, false, false, false, true, "GCode", ":/res/icons/quorren-logo-w.png"},
        {"Tarnix Pro", {kConnSerial, kConnTCP}, 510, 320, false, false, false, true, "GCode", ":/res/icons/quorren-logo-w.png"},
        {"FabKit", {kConnSerial}, 0, 0, false, false, true, false, "GCode", ":/res/icons/fabcreator_logo_2.png"},
        {"iLaser", {kConnSerial}, 580, 380, true, true, true, false, "GCode", ":/res/icons/ilaser-icon.png"},
        {"JCZFiber", {kConnLibUSB}, 0, 0, false, false, false, false, "Galvo", ":/res/icons/JCZ_logo.png"},
        {"Ruida", {kConnUDP, kConnSerial, kConnCDM, kConnRelay}, 0, 0, true, true, true, false, "DSP", ":/res/icons/ruida_logo.png"},
        {"TopWisdom", {kConnSerial, kConnLibUSB}, 0, 0, true, true, true, false, "DSP", ":/res/icons/topwisdom_logo.png"},
        {"Trocen-AWC", {kConnUDP, kConnLibUSB, kConnSerial}, 0, 0, true, true, true, false, "DSP", ":/res/icons/trocen_logo.png"},
        {"xTool", {kConnSerial, kConnTCP}, 0, 0, false, false, true, false, "GCode", ":/res/icons/XTool_logo.png"},
    };
    return rows;
}

TEST(ProtocolRegistry, HoldsEveryTypeInDisplayOrder)
{
    const std::vector<TypeRow>& rows = TypeTable();
    // The count is settled first, so that the walk below compares rows with nodes one to one.
    ASSERT_EQ(GetProtocolList().count, int(rows.size()));
    EXPECT_FALSE(GetProtocolList().ownsNodes);
    const ProtocolDescriptor* d = GetFirstProtocolDescriptor();
    for (const TypeRow& row : rows) {
        // The checks below dereference d, so a list that ends early has to stop the test here.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Name, QString::fromUtf8(row.name));
        EXPECT_EQ(d->ConnectionTypes, QVector<int>(row.connections.begin(), row.connections.end())) << row.name;
        EXPECT_EQ(d->GetKindName(), QString::fromLatin1(row.kind)) << row.name;
        EXPECT_EQ(d->IconPath, QString::fromLatin1(row.icon)) << row.name;
        // The links are typed as the base node. The cast relies on every node in this list being a
        // ProtocolDescriptor.
        d = static_cast<const ProtocolDescriptor*>(d->next);
    }
    EXPECT_EQ(d, nullptr);
    // The tail is kept apart from the next links, so the forward walk alone would not notice a
    // tail that points at another node.
    EXPECT_EQ(static_cast<ProtocolDescriptor*>(GetProtocolList().tail)->Name, "xTool");
}

TEST(ProtocolRegistry, LookupIsExactAndNoTypeHasAFactoryYet)
{
    // Neither case nor a trailing blank is forgiven, so a stored type name has to match the
    // registry letter by letter.
    EXPECT_EQ(FindProtocolByName(QStringLiteral("grbl")), nullptr);
    EXPECT_EQ(FindProtocolByName(QStringLiteral("GRBL ")), nullptr);
    ASSERT_NE(FindProtocolByName(QStringLiteral("GRBL")), nullptr);
    EXPECT_EQ(FindProtocolByName(QStringLiteral("GRBL"))->Description,
              "Use this for GRBL 1.1f or higher, using variable power mode (M4)");
    // No protocol class is handed over in this library: no type creates one.
    for (MinNode* n = GetProtocolList().head; n; n = n->next)
        EXPECT_EQ(static_cast<ProtocolDescriptor*>(n)->Factory, nullptr);
    // An unknown type name is reported as false, whatever factory is passed.
    EXPECT_FALSE(SetProtocolFactory(QStringLiteral("nonexistent"), nullptr));
}

TEST(ProtocolRegistry, EveryLogoIsCompiledIn)
{
    for (const TypeRow& row : TypeTable()) {
        DeviceProfile p;
        // Only the name is set, since GetIcon needs no other field to reach the type's logo.
        p.Name = QString::fromUtf8(row.name);
        EXPECT_FALSE(p.GetIcon().isNull()) << row.icon;
        // GetIcon shows only that some picture was found; this ties the resource to the path given
        // in the table.
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(row.icon))) << row.icon;
    }
}

TEST(DeviceTypes, FromDescriptorAppliesTheTypeDefaults)
{
    for (const TypeRow& row : TypeTable()) {
        SCOPED_TRACE(row.name);
        const ProtocolDescriptor* d = FindProtocolByName(QString::fromUtf8(row.name));
        ASSERT_NE(d, nullptr);
        DeviceProfile p = DeviceProfile::FromDescriptor(d);
        EXPECT_EQ(p.Name, d->Name);
        EXPECT_EQ(p.DisplayName, d->Name);
        // Ruida, for example, lists UDP before serial, CDM and relay, so its profile starts with
        // UDP.
        EXPECT_EQ(p.ConnectionType, row.connections.front());
        EXPECT_EQ(p.Width, row.width);
        EXPECT_EQ(p.Height, row.height);
        EXPECT_EQ(p.MirrorX, row.mirrorX);
        EXPECT_EQ(p.MirrorY, row.mirrorY);
        EXPECT_EQ(p.HomeOnStartup, row.home);
        // Starting from the opposite value forces GetBool to write: if it left the variable alone,
        // the comparison below would fail.
        bool enableZ = !row.enableZ;
        EXPECT_TRUE(p.GetBool(QStringLiteral("EnableZ"), enableZ));
        EXPECT_EQ(enableZ, row.enableZ);
    }
}

TEST(DeviceTypes, ModelsAndLockedOptionsOfTheSpecialTypes)
{
    const ProtocolDescriptor* cubiio = FindProtocolByName(QStringLiteral("Cubiio 2"));
    // The size must hold before Models[1] is read, as indexing past the end would be an error of
    // its own.
    ASSERT_EQ(cubiio->Models.size(), 2);
    EXPECT_EQ(cubiio->Models[1].Name, "Cubiio 2 Plus");
    EXPECT_EQ(cubiio->Models[1].Width, 420.0f);
    EXPECT_EQ(cubiio->Models[1].Height, 300.0f);
    EXPECT_FALSE(cubiio->EnableZOptional);

    const ProtocolDescriptor* tarnix = FindProtocolByName(QStringLiteral("Tarnix 2 / Core"));
    EXPECT_TRUE(tarnix->FixedWorkArea);
    EXPECT_TRUE(tarnix->OriginPreset);
    EXPECT_FALSE(tarnix->OriginEditable);
    EXPECT_EQ(tarnix->DefaultFinishX, 0.0f);
    // The finish position's Y of 300 equals the height of this type's 500 x 300 work area in the
    // table.
    EXPECT_EQ(tarnix->DefaultFinishY, 300.0f);
    EXPECT_TRUE(FindProtocolByName(QStringLiteral("Ruida"))->OriginEditable);
    EXPECT_TRUE(FindProtocolByName(QStringLiteral("GRBL"))->HomeOnStartupOptional);
    // Marlin and GRBL are checked as a pair, so that a flag with the same value for every type
    // would fail.
    EXPECT_FALSE(FindProtocolByName(QStringLiteral("Marlin"))->HomeOnStartupOptional);
}

TEST(ConnectionTypes, KeysNumbersAndOrder)
{
    // The two arrays run in parallel and follow the list's order, not the numeric one: Serial has
    // number 0 but stands fifth.
    const char* keys[] = {"CDM", "LibUSB", "TCP", "UDP", "Serial", "HTTP", "TCP_R", "None"};
    const int numbers[] = {1, 5, 3, 2, 0, 7, 4, 10};
    const std::vector<ConnectionTypeInfo>& types = GetConnectionTypes();
    ASSERT_EQ(types.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(types[i].key, QLatin1String(keys[i]));
        EXPECT_EQ(types[i].typeKey, numbers[i]);
        // Addresses are compared, not contents: both lookups must return the entry inside the
        // shared vector. Such a pointer stays good only while the vector does not grow.
        EXPECT_EQ(FindConnectionTypeByKey(QLatin1String(keys[i])), &types[i]);
        EXPECT_EQ(FindConnectionType(numbers[i]), &types[i]);
    }
    // The list was already filled when it was read above, so this call has to find the eight types
    // and leave them.
    RegisterConnectionTypes();
    EXPECT_EQ(GetConnectionTypes().size(), 8u) << "registering twice adds nothing";
    EXPECT_EQ(FindConnectionType(4)->displayName, "Kestrelux Bridge");
    // These are the gaps between the assigned numbers and values just outside them. An unknown
    // number gives null, so callers have to check the result.
    for (int unused : {6, 8, 9, 11, -1})
        EXPECT_EQ(FindConnectionType(unused), nullptr) << unused;
    EXPECT_EQ(FindConnectionTypeByKey(QStringLiteral("serial")), nullptr);

    // The range covers every assigned number and the gaps. UDP (2), TCP (3), TCP_R (4) and HTTP
    // (7) use the network; CDM, serial, LibUSB, None and the unassigned numbers do not.
    for (int n = -1; n <= 11; ++n) {
        DeviceProfile p;
        p.ConnectionType = n;
        EXPECT_EQ(p.UsesNetworkConnection(), n == 2 || n == 3 || n == 4 || n == 7) << n;
    }
}

} // namespace
