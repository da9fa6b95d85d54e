/*
 * Checks what each protocol class answers to the yes/no questions and neutral getters the program
 * asks of it, before a machine is attached. The expectations sit in one table with a row per query
 * and a column per class, and a single loop asks every query of every column. Two columns are test
 * classes built directly, while the others come from the registry by name, so each test registers
 * the factories before it builds a column. Two further tests cover getters with fixed answers and
 * the G-code file type.
 */
#include "devicecore/protocolregistry.h"
#include "controller/protocol_dummy.h"
#include "gcode/protocolfactories.h"
#include "testprotocols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Columns of the table, in this order.
const char* const kColumns[] = {
    "plain G-code", "GRBL", "GRBL-LPC", "GRBL-M3 (1.1e or earlier)", "Gerbil-STM", "Smoothieware",
    "CanCam", "Marlin", "LinuxCNC", "SnapMaker", "No Machine", "plain",
};

// One row of the table. The letters in `answers` are matched to columns by position alone, so a
// new column needs an entry in kColumns and one more letter in every row.
struct CapabilityRow
{
    const char* query;
    // Takes the base class, so that one loop can ask any column. A query that exists only in
    // G-code classes has to cast inside the function.
    std::function<bool(Protocol&)> ask;
    // One letter per column: y yes, n no, - not a query of that class.
    const char* answers;
};

// The cast is to a reference, so it throws std::bad_cast for a protocol that is not G-code instead
// of giving null. Callers must rule out such protocols first, by a '-' in the table or by
// IsGCode().
Protocol_GCode& AsGCode(Protocol& p)
{
    return dynamic_cast<Protocol_GCode&>(p);
}

// Expands to two initialisers, the text and the lambda, which fill `query` and `ask` of a row.
// QUERY(IsGrbl) gives "IsGrbl" and a lambda returning p.IsGrbl(), so the failure message cannot
// drift from the call.
#define QUERY(name) #name, [](Protocol& p) { return p.name(); }
// For queries declared in Protocol_GCode and not in the base class. Rows using it need '-' in the
// last two columns, where the cast would throw.
#define GCODE_QUERY(name) #name, [](Protocol& p) { return AsGCode(p).name(); }

// "Same as Z" entries are yes: every G-code class has a Z axis.
const std::vector<CapabilityRow>& Rows()
{
    // Built once, on the first call. Reading a row: "nynynnyyyynn" for SupportsBaudRate means yes
    // for GRBL, GRBL-M3, CanCam, Marlin, LinuxCNC and SnapMaker, and no for the other six columns.
    static const std::vector<CapabilityRow> rows = {
        //                                     G-code GRBL LPC M3 Gerbil Smoothie CanCam Marlin LinuxCNC SnapMaker | Dummy plain
        {QUERY(IsGCode),                       "yyyyyyyyyynn"},
        {QUERY(AllowComms),                    "yyyyyyyynyny"},
        {QUERY(IsGrbl),                        "nyyyynnnnnnn"},
        {QUERY(HasMachineSettings),            "nyyyynnyyynn"},
        {QUERY(CanFillSimulatorSettings),      "nyyyynnnnnnn"},
        // Before any build information: GRBL 1.1's planner, else none.
        {"GetPlannerBlocks() is 15", [](Protocol& p) { return p.GetPlannerBlocks() == 15; }, "nyyyynnnnnnn"},
        {"GetPlannerBlocks() is 0", [](Protocol& p) { return p.GetPlannerBlocks() == 0; },   "ynnnnyyyyyyy"},
        {QUERY(SupportsBaudRate),              "nynynnyyyynn"},
        {QUERY(FindsPortAutomatically),        "nnynyynnnnyy"},
        {QUERY(SupportsUserOrigin),            "yyyyyyyyyynn"},
        {QUERY(SupportsGotoOrigin),            "yyyyyyyynynn"},
        {QUERY(SupportsFinishPosition),        "yyyyyyyyyynn"},
        {QUERY(SupportsZAxis),                 "yyyyyyyyyynn"},
        {QUERY(SupportsZJog),                  "yyyyyyyyyynn"},
        {QUERY(UsesRelativeZOnly),             "yyyyyyyyyynn"},
        {QUERY(SupportsFocusZ),                "ynnnnynyyynn"},
        {QUERY(SupportsAJog),                  "yyyyyyyyyynn"},
        {QUERY(SupportsMaterialHeight),        "yyyyyyyyyynn"},
        {QUERY(SupportsSupportHeight),         "nnnnnnnnnynn"},
        {QUERY(SupportsConsole),               "yyyyyyyyyynn"},
        {QUERY(IsTextProtocol),                "yyyyyyyyyynn"},
        {QUERY(SupportsConstantPowerOption),   "nynnnnnnnnnn"},
        {QUERY(SupportsCutThrough),            "nyyyyynnnnnn"},
        {QUERY(SupportsOverscan),              "yyyyyyyyyynn"},
        {QUERY(UsesPowerScale),                "nyyyynyyyynn"},
        {QUERY(SupportsTestFire),              "nyyyyynyyynn"},
        {QUERY(SupportsContinuousFrame),       "yyyyyyyyyynn"},
        {QUERY(SupportsContinuousJogXY),       "nyynynnnnnnn"},
        {QUERY(SupportsContinuousJogZ),        "nnnnnnnnnnnn"},
        {QUERY(SupportsContinuousJog),         "nyynynnnnnnn"},
        {QUERY(SupportsStepJog),               "yyyyyyyyyyyy"},
        {QUERY(SupportsJobFile),               "yyyyyyyyyyny"},
        {QUERY(SupportsClustering),            "nyyyyynnnnnn"},
        {QUERY(HidesFastPausing),              "yyyyynyyyyyy"},
        {QUERY(SupportsStartFrom),             "yyyyyyyyyyyy"},
        {QUERY(SupportsFloodFill),             "yyyyyyyyyyyy"},
        {QUERY(SupportsRotarySetup),           "yyyyyyyyyyyy"},
        {QUERY(SupportsControllerFiles),       "nnnnnnnnnnnn"},
        {QUERY(IsGalvo),                       "nnnnnnnnnnnn"},
        {QUERY(IsCustomGCode),                 "nnnnnnnnnnnn"},
        {QUERY(IsXTool),                       "nnnnnnnnnnnn"},
        {QUERY(SupportsCylinderCorrection),    "nnnnnnnnnnnn"},
        {QUERY(SkipsBoundsCheck),              "nnnnnnnnnnnn"},
        {GCODE_QUERY(SupportsJogCommand),      "nyynynnnnn--"},
        // LinuxCNC ends its programs with M2 and dwells in seconds, as its
        // interpreter reads them.
        {GCODE_QUERY(EndsWithProgramEnd),      "yyyyyyynyn--"},
        {GCODE_QUERY(DwellIsMilliseconds),     "ynnnynyyny--"},
    };
    return rows;
}

// The two plain names are labels of this table and are caught here before the registry is asked.
// Any other name goes to CreateProtocol, which gives null for a name it does not know.
std::unique_ptr<Protocol> MakeColumn(const QString& name)
{
    if (name == QLatin1String("plain G-code"))
        return std::make_unique<PlainGCode>();
    if (name == QLatin1String("plain"))
        return std::make_unique<PlainProtocol>();
    return CreateProtocol(name);
}

} // namespace

TEST(ProtocolCapabilities, EveryClassAnswersItsTable)
{
    RegisterProtocolFactories();
    std::vector<std::unique_ptr<Protocol>> columns;
    for (const char* name : kColumns) {
        columns.push_back(MakeColumn(QString::fromLatin1(name)));
        // Stops the test at once, because the loops below dereference every column without
        // looking.
        ASSERT_NE(columns.back(), nullptr) << name;
    }
    for (const CapabilityRow& row : Rows()) {
        // Guards the indexing by `c` below: a row that is one letter short would otherwise compare
        // its last column with the terminating zero, which counts as a "no".
        ASSERT_EQ(std::strlen(row.answers), columns.size()) << row.query;
        for (size_t c = 0; c < columns.size(); ++c) {
            const char expected = row.answers[c];
            // Must come before the call, since asking a G-code query of "No Machine" or "plain"
            // would throw.
            if (expected == '-')
                continue;
            // Only 'y' stands for true, so any other letter but '-' is taken as "no". EXPECT lets
            // the loop run on, and one run lists all wrong cells.
            EXPECT_EQ(row.ask(*columns[c]), expected == 'y') << row.query << " of " << kColumns[c];
        }
    }
}

// Each protocol is used as constructed, with no connection, profile or job, so the progress and
// the times have nothing to report and answer -1.
TEST(ProtocolCapabilities, ConstantAnswersWithoutAMachine)
{
    RegisterProtocolFactories();
    for (const char* name : kColumns) {
        SCOPED_TRACE(name);
        std::unique_ptr<Protocol> p = MakeColumn(QString::fromLatin1(name));
        EXPECT_EQ(p->GetLaserCount(), 1);
        EXPECT_EQ(p->GetLaserMask(), 1);
        EXPECT_EQ(p->GetJobProgress(), -1.0f);
        EXPECT_EQ(p->GetElapsedSeconds(), -1.0f);
        EXPECT_EQ(p->GetRemainingSeconds(), -1.0f);
        // The classes with a power scale answer their own S value (the
        // profile's when one is set).
        if (!p->UsesPowerScale()) {
            EXPECT_EQ(p->GetPowerScale(), 1.0f);
        }
        // The fire texts of the classes that fire are checked per class
        // with the machine commands.
        if (!p->SupportsTestFire()) {
            EXPECT_TRUE(p->TestFireOn(50).isEmpty());
            EXPECT_TRUE(p->TestFireOff().isEmpty());
        }
        // Only the GRBL family knows its axes' steps settings.
        EXPECT_EQ(p->GetAxisStepsMap({{100, 80.0}, {101, 80.0}}).isEmpty(), !p->IsGrbl());
        // ... and offers their calibration, in steps per unit.
        EXPECT_EQ(p->SupportsAxisCalibration(), p->IsGrbl());
        EXPECT_FALSE(p->AxisValueIsStepLength());
        using AxisMap = QMap<QString, int>;
        // Maps the axis letter to the number of its steps setting, not to the steps themselves.
        // From {100: 80.0, 102: 400.0} comes X to 100 and Z to 102. Y is absent because 101 was
        // not passed in.
        const AxisMap grblAxes{{QStringLiteral("X"), 100}, {QStringLiteral("Z"), 102}};
        EXPECT_EQ(p->GetAxisMap({{100, 80.0}, {102, 400.0}}), p->IsGrbl() ? grblAxes : AxisMap());
        EXPECT_FALSE(p->IsJobRunning());
        EXPECT_FALSE(p->IsPaused());
        EXPECT_FALSE(p->SupportsLiveOverrides());
        EXPECT_FALSE(p->IsDevicePresent()) << "no connection";
        // The SnapMaker's rotary module is its own (B, in degrees).
        for (int axis = 0; axis <= 4 && p->GetName() != QLatin1String("SnapMaker"); ++axis) {
            // The loop runs from 0 to 4 to probe one value on either side of the valid axes 1 to
            // 3. Of those only axis 3 is in degrees.
            EXPECT_EQ(p->SupportsRotaryAxis(axis), axis >= 1 && axis <= 3) << axis;
            EXPECT_EQ(p->IsRotaryAxisInDegrees(axis), axis == 3) << axis;
        }
    }
}

TEST(ProtocolCapabilities, FileTypesOfTheGCodeFamilyAndTheDesignOnlyType)
{
    RegisterProtocolFactories();
    const QStringList extensions({"gc", "g", "gcode", "txt", "nc", "ngc"});
    for (const char* name : kColumns) {
        SCOPED_TRACE(name);
        std::unique_ptr<Protocol> p = MakeColumn(QString::fromLatin1(name));
        // Leaves out the columns that are not G-code, for which AsGCode below would throw.
        if (!p->IsGCode())
            continue;
        EXPECT_EQ(p->GetFileTypeName(), "GCode");
        // List equality includes the order, so moving an extension fails here too.
        EXPECT_EQ(p->GetFileExtension(), extensions);
        // The GRBL family asks with the real-time byte alone; the others
        // with a line.
        const QByteArray query = AsGCode(*p).GetPositionQueryCommand();
        if (p->IsGrbl())
            EXPECT_EQ(query, "?");
        else
            EXPECT_TRUE(query.endsWith("?\n") || query == "M114\n") << query.toStdString();
    }
    // The design-only type was skipped by the loop above; having no file type, it must give an
    // empty name and an empty list.
    Protocol_Dummy dummy;
    EXPECT_TRUE(dummy.GetFileTypeName().isEmpty());
    EXPECT_TRUE(dummy.GetFileExtension().isEmpty());
}
