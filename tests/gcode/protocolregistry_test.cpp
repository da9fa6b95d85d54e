/*
 * Checks that the registry turns a device type's name into a protocol of the right class with the
 * right starting values. The tests register the factories, create protocols by name and read their
 * public fields, or walk the descriptor list to see which types can be created and in what order.
 * The last test follows the homing choice from descriptor to device profile to protocol, where
 * Marlin overrides it.
 */
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "gcode/protocol_gcode.h"
#include "controller/protocol_dummy.h"
#include "gcode/protocol_gcode_generic.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocolfactories.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The construction values of every flavour, as each device type's factory
// must leave them.
struct FlavourRow
{
    // Serves both as the key for CreateProtocol and as the name the created object must report.
    const char* name;
    int baud;
    int bufferSize;
    float sScale;
    int toolStateAutomatic;
    int powerDecimals;
    bool omitLeadingZero;
    bool modalMotionWords;
    float skipWhiteSpeed;
    bool snapMakerHeader;
};

// Several rows differ from a relative in little or nothing. Both Tarnix 1 rows repeat GRBL's
// values, FabKit repeats Smoothieware's, and SnapMaker differs from Marlin only in the header
// flag. A change to one flavour's defaults may therefore call for a change in its relatives' rows.
const FlavourRow kRegistryFlavours[] = {
    {"GRBL", 115200, 127, 1000, 1, 1, false, false, 0, false},
    {"GRBL-LPC", 115200, 512, 1000, 1, 1, true, true, 0, false},
    {"GRBL-M3 (1.1e or earlier)", 115200, 127, 255, 0, 1, false, false, 0, false},
    {"Gerbil-STM", 115200, 250, 1000, 1, 1, false, false, 0, false},
    {"Smoothieware", 115200, 248, 1, 1, 3, false, false, 0, false},
    {"CanCam", 115200, 127, 1, 0, 1, false, false, 0, false},
    {"Marlin", 250000, 127, 255, 1, 1, false, false, 100, false},
    {"LinuxCNC", 250000, 127, 1, 1, 1, false, false, 100, false},
    {"SnapMaker", 250000, 127, 255, 1, 1, false, false, 100, true},
    {"Tarnix 1 A3", 115200, 127, 1000, 1, 1, false, false, 0, false},
    {"Tarnix 1 A4", 115200, 127, 1000, 1, 1, false, false, 0, false},
    {"FabKit", 115200, 248, 1, 1, 3, false, false, 0, false},
};

// The protocol of a G-code device type, or null.
std::unique_ptr<Protocol_GCode> CreateGCode(const QString& name)
{
    std::unique_ptr<Protocol> created = CreateProtocol(name);
    // Also covers an unknown name, as the cast of a null pointer is null. A protocol of another
    // class is still owned by `created` and is destroyed on return.
    if (!dynamic_cast<Protocol_GCode*>(created.get()))
        return nullptr;
    // Ownership is released only after the type check has passed, so no path leaves the object
    // without an owner. That check is also what permits the static_cast.
    return std::unique_ptr<Protocol_GCode>(static_cast<Protocol_GCode*>(created.release()));
}

} // namespace

TEST(ProtocolRegistryCreation, CreatesEachFlavourWithItsConstructionValues)
{
    RegisterProtocolFactories();
    for (const FlavourRow& row : kRegistryFlavours) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Protocol> created = CreateProtocol(QString::fromLatin1(row.name));
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->GetName(), QString::fromLatin1(row.name));
        auto* gcode = dynamic_cast<Protocol_GCode*>(created.get());
        // The fields below belong to Protocol_GCode, so every row of the table must name a G-code
        // type.
        ASSERT_NE(gcode, nullptr);
        EXPECT_EQ(gcode->baudRate, row.baud);
        EXPECT_EQ(gcode->TargetBufferSize, row.bufferSize);
        // Exact comparison of floats works here because the scales are whole numbers that a float
        // holds exactly.
        EXPECT_EQ(gcode->S_Scale, row.sScale);
        EXPECT_EQ(gcode->ToolStateIsAutomatic, row.toolStateAutomatic);
        EXPECT_EQ(gcode->powerDecimals, row.powerDecimals);
        EXPECT_EQ(gcode->coordDecimals, 3);
        EXPECT_EQ(gcode->OmitLeadingZero, row.omitLeadingZero);
        EXPECT_EQ(gcode->ModalMotionWords, row.modalMotionWords);
        EXPECT_EQ(gcode->SkipWhiteSpeed, row.skipWhiteSpeed);
        EXPECT_EQ(gcode->snapMakerHeader, row.snapMakerHeader);
        // Writer state starts at rest.
        EXPECT_EQ(gcode->currentZ, 100.0);
        EXPECT_EQ(gcode->lastPower, -1.0f);
        EXPECT_EQ(gcode->maxClusterSize, 8);
        EXPECT_EQ(gcode->GetStreamThread(), nullptr);
        EXPECT_EQ(gcode->GetDeviceProfile(), nullptr);
        EXPECT_EQ(gcode->GetMsgCallback(), nullptr);
        EXPECT_EQ(gcode->GetConnection(), nullptr);
        bool on = true;
        EXPECT_FALSE(gcode->IsCylinderCorrectionOn(on)) << "no profile yet";
    }
    auto snapMaker = CreateProtocol(QStringLiteral("SnapMaker"));
    // MarlinUseM3 is a field of Protocol_Marlin, out of reach through the Protocol_GCode pointer
    // used in the loop, so it is checked apart from the table.
    EXPECT_TRUE(static_cast<Protocol_Marlin*>(snapMaker.get())->MarlinUseM3);
}

TEST(ProtocolRegistryCreation, NamesAreExactAndEveryFactoryMatchesItsType)
{
    RegisterProtocolFactories();
    RegisterProtocolFactories(); // a second call changes nothing
    // The lookup neither folds case nor trims: "grbl" and "GRBL " with a trailing space both find
    // nothing, and neither does a null string.
    EXPECT_EQ(CreateProtocol(QStringLiteral("grbl")), nullptr);
    EXPECT_EQ(CreateProtocol(QStringLiteral("GRBL ")), nullptr);
    EXPECT_EQ(CreateProtocol(QString()), nullptr);
    EXPECT_NE(dynamic_cast<Protocol_GCode_Generic*>(CreateProtocol(QStringLiteral("Custom GCode")).get()), nullptr);

    QStringList firstNames;
    QStringList created;
    // The descriptors are themselves the nodes of a linked list, hence the cast from node to
    // descriptor. The order of the walk is the order both lists below expect.
    for (MinNode* node = GetProtocolList().head; node; node = node->next) {
        const auto* descriptor = static_cast<const ProtocolDescriptor*>(node);
        // Collected before the null check, so these are the first five entries of the list whether
        // or not they can be created.
        if (firstNames.size() < 5)
            firstNames << descriptor->Name;
        std::unique_ptr<Protocol> protocol = CreateProtocol(descriptor->Name);
        // An entry that yields no protocol is not an error in itself; the full list compared below
        // decides which names must be creatable. An entry listed twice would show up there as a
        // repeated name.
        if (!protocol)
            continue;
        // A created protocol reports the name it is registered and stored under.
        EXPECT_EQ(protocol->GetName(), descriptor->Name);
        created << descriptor->Name;
    }
    EXPECT_EQ(firstNames, QStringList({"No Machine", "CanCam", "Custom GCode", "Gerbil-STM", "GRBL"}));
    EXPECT_EQ(created, QStringList({"No Machine", "CanCam", "Custom GCode", "Gerbil-STM", "GRBL", "GRBL-LPC",
                                    "GRBL-M3 (1.1e or earlier)", "LinuxCNC", "Marlin", "Smoothieware",
                                    "SnapMaker", "Cubiio 2", "Tarnix 1 A3", "Tarnix 1 A4", "Tarnix 2 / Core",
                                    "Tarnix Pro", "FabKit", "iLaser", "xTool"}));
    auto design = CreateProtocol(QStringLiteral("No Machine"));
    EXPECT_NE(dynamic_cast<Protocol_Dummy*>(design.get()), nullptr);
}

// Homing is tested at two levels: the default a new profile takes from its descriptor, and what
// the protocol makes of the profile when it loads its settings.
TEST(ProtocolRegistryCreation, NewMarlinDeviceNeverHomesOnStartUp)
{
    RegisterProtocolFactories();
    DeviceProfile marlin = DeviceProfile::FromDescriptor(FindProtocolByName(QStringLiteral("Marlin")));
    EXPECT_FALSE(marlin.HomeOnStartup);
    DeviceProfile grbl = DeviceProfile::FromDescriptor(FindProtocolByName(QStringLiteral("GRBL")));
    EXPECT_TRUE(grbl.HomeOnStartup);

    // Even a Marlin device whose profile asks for it is not homed.
    marlin.HomeOnStartup = true;
    auto protocol = CreateGCode(QStringLiteral("Marlin"));
    ASSERT_NE(protocol, nullptr);
    // The protocol gets the address of a local profile. The profile is declared first and so
    // outlives it.
    protocol->SetDeviceProfile(&marlin);
    // Has to follow SetDeviceProfile, as the homing choice is taken from the profile that is set
    // at this point.
    protocol->LoadSettings();
    EXPECT_FALSE(protocol->homeOnStartup);

    // The counter-check: with the same calls and a profile that asks for homing, GRBL does take it
    // over, so the false above comes from Marlin and not from settings that were never loaded.
    auto grblProtocol = CreateGCode(QStringLiteral("GRBL"));
    grblProtocol->SetDeviceProfile(&grbl);
    grblProtocol->LoadSettings();
    EXPECT_TRUE(grblProtocol->homeOnStartup);
}
