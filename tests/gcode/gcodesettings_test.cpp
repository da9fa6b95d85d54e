/*
 * Checks how the G-code protocols take their options from the JSON settings of a device profile.
 * The table test creates a fresh protocol by name for each row, attaches a profile, loads the
 * settings and then runs the row's check on the public fields. The other tests cover what a single
 * load can't show: a reload after the settings change, a load without a profile, the axis options
 * that come from the application's current device, and the network port, which is read without a
 * LoadSettings call.
 */
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/appstate.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocolfactories.h"
#include "testprotocols.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

namespace {

// Returns null both for a name that creates nothing and for a protocol that is not G-code.
// Registering the factories on each call lets a test run alone or in any order.
std::unique_ptr<Protocol_GCode> CreateFlavour(const char* name)
{
    RegisterProtocolFactories();
    std::unique_ptr<Protocol> created = CreateProtocol(QString::fromLatin1(name));
    // dynamic_cast gives null for a null pointer too, so one test covers both failures; an object
    // of the wrong type is still owned by `created` and freed on return.
    if (!dynamic_cast<Protocol_GCode*>(created.get()))
        return nullptr;
    // The type was proved above, so static_cast is enough; release() passes the object to the new
    // pointer, so that it is deleted only once.
    return std::unique_ptr<Protocol_GCode>(static_cast<Protocol_GCode*>(created.release()));
}

QJsonObject Json(const char* text)
{
    // Malformed JSON gives an empty object here and no failure, so a typing error in a row would
    // silently test the defaults.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

struct SettingsCase
{
    const char* flavour;
    const char* settings;
    std::function<void(Protocol_GCode&)> check;
};

Protocol_Marlin& AsMarlin(Protocol_GCode& p)
{
    // The reference form throws std::bad_cast on a mismatch, so the SnapMaker and LinuxCNC rows
    // also require those flavours to derive from Protocol_Marlin.
    return dynamic_cast<Protocol_Marlin&>(p);
}

} // namespace

TEST(ProtocolGCodeSettings, LoadsTheDeviceSettings)
{
    const SettingsCase cases[] = {
        {"GRBL", R"({"SmoothieClustering":false,"GCodeClustering":true})",
         [](Protocol_GCode& p) { EXPECT_TRUE(p.clustering); }},
        {"GRBL", R"({"SmoothieClustering":true})", [](Protocol_GCode& p) { EXPECT_TRUE(p.clustering); }},
        {"GRBL", R"({"SmoothieClustering":true,"GCodeClustering":false})",
         [](Protocol_GCode& p) { EXPECT_FALSE(p.clustering) << "the newer key wins"; }},
        {"GRBL", R"({"SkipWhiteFlag":true})",
         [](Protocol_GCode& p) {
             EXPECT_TRUE(p.SkipWhiteFlag);
             EXPECT_EQ(p.SkipWhiteSpeed, 0);
             // The flag counts as "at zero speed" only while SkipWhiteSpeed is 0, here because the
             // key is absent; the next row's 50 turns it off again.
             EXPECT_TRUE(p.skipWhiteAtZeroSpeed) << "blank raster moves become rapids";
         }},
        {"GRBL", R"({"SkipWhiteFlag":true,"SkipWhiteSpeed":50})",
         [](Protocol_GCode& p) {
             EXPECT_EQ(p.SkipWhiteSpeed, 50);
             EXPECT_FALSE(p.skipWhiteAtZeroSpeed);
         }},
        {"Marlin", "{}", [](Protocol_GCode& p) { EXPECT_EQ(p.SkipWhiteSpeed, 0) << "100 only until loaded"; }},
        {"GRBL", R"({"S_Scale":100})", [](Protocol_GCode& p) { EXPECT_EQ(p.S_Scale, 100); }},
        {"GRBL", R"({"S_Scale":"100"})", [](Protocol_GCode& p) { EXPECT_EQ(p.S_Scale, 1000) << "wrong type"; }},
        {"Smoothieware", R"({"S_Scale":100})",
         [](Protocol_GCode& p) { EXPECT_EQ(p.S_Scale, 1.0f) << "Smoothieware power is a fraction"; }},
        {"Marlin", R"({"S_Scale":1000})", [](Protocol_GCode& p) { EXPECT_EQ(p.S_Scale, 1000); }},
        {"GRBL", R"({"TransferMode":1})", [](Protocol_GCode& p) { EXPECT_TRUE(p.synchronousTransfer); }},
        {"GRBL", R"({"TransferMode":0})", [](Protocol_GCode& p) { EXPECT_FALSE(p.synchronousTransfer); }},
        {"GRBL", R"({"TransferMode":"1"})", [](Protocol_GCode& p) { EXPECT_FALSE(p.synchronousTransfer); }},
        {"GRBL", R"({"UserOriginX":12.5,"UserOriginY":-3,"EnableUserFinish":false,"UserFinishX":100,"UserFinishY":"x"})",
         [](Protocol_GCode& p) {
             EXPECT_EQ(p.UserOriginX, 12.5f);
             EXPECT_EQ(p.UserOriginY, -3);
             EXPECT_FALSE(p.EnableUserFinish);
             EXPECT_EQ(p.UserFinishX, 100);
             // The string "x" is no number and reads as 0, without disturbing the keys beside it.
             EXPECT_EQ(p.UserFinishY, 0);
         }},
        {"GRBL", R"({"OptimizeZ":true,"UseG0ForOverscan":true,"EnableGrblJCommand":true,"ForceSValueOutput":true})",
         [](Protocol_GCode& p) {
             EXPECT_TRUE(p.OptimizeZ);
             EXPECT_TRUE(p.UseG0ForOverscan);
             EXPECT_TRUE(p.EnableGrblJCommand);
             EXPECT_TRUE(p.ForceSValueOutput);
         }},
        {"Marlin", R"({"MarlinToolIndex":2,"MarlinUseM3":true,"MarlinUseInlinePower":true})",
         [](Protocol_GCode& p) {
             EXPECT_EQ(AsMarlin(p).MarlinToolIndex, 2);
             EXPECT_TRUE(AsMarlin(p).MarlinUseM3);
             EXPECT_TRUE(AsMarlin(p).MarlinUseInlinePower);
         }},
        {"SnapMaker", "{}", [](Protocol_GCode& p) { EXPECT_FALSE(AsMarlin(p).MarlinUseM3) << "on only until loaded"; }},
        {"LinuxCNC", R"({"MarlinToolIndex":"2"})", [](Protocol_GCode& p) { EXPECT_EQ(AsMarlin(p).MarlinToolIndex, 0); }},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(std::string(c.flavour) + " " + c.settings);
        std::unique_ptr<Protocol_GCode> p = CreateFlavour(c.flavour);
        // The lines below dereference p, so a flavour that can't be created must end the test
        // here.
        ASSERT_NE(p, nullptr);
        DeviceProfile profile;
        profile.Settings = Json(c.settings);
        p->SetDeviceProfile(&profile);
        p->LoadSettings();
        c.check(*p);
    }
}

TEST(ProtocolGCodeSettings, OptimizeZIsClearedWhenTheSettingGoes)
{
    auto p = CreateFlavour("GRBL");
    DeviceProfile profile;
    profile.Settings = Json(R"({"OptimizeZ":true})");
    p->SetDeviceProfile(&profile);
    p->LoadSettings();
    EXPECT_TRUE(p->OptimizeZ);
    // The profile is edited in place and not attached again: the protocol reads it afresh at each
    // load, and an absent key must write false over the earlier true.
    profile.Settings = QJsonObject();
    p->LoadSettings();
    EXPECT_FALSE(p->OptimizeZ);
}

TEST(ProtocolGCodeSettings, LoadingWithoutAProfileKeepsTheConstructionValues)
{
    auto p = CreateFlavour("Marlin");
    // With no profile the load leaves the fields alone, so SkipWhiteSpeed stays 100; an empty
    // profile would have set it to 0.
    p->LoadSettings();
    EXPECT_EQ(p->S_Scale, 255);
    EXPECT_EQ(p->SkipWhiteSpeed, 100);
    EXPECT_FALSE(p->homeOnStartup);
}

TEST(ProtocolGCodeSettings, OutputAxesSwapAndMirror)
{
    struct Case
    {
        bool swap, negative;
        char first, second;
        float sign;
    } cases[] = {
        {false, false, 'X', 'Y', 1}, {true, false, 'Y', 'X', 1}, {false, true, 'X', 'Y', -1}, {true, true, 'Y', 'X', -1},
    };
    // One object serves every row, so each call must set both letters and the sign outright: the
    // third row expects X first again after the second swapped them.
    PlainGCode p;
    for (const Case& c : cases) {
        p.SetOutputAxes(c.swap, c.negative);
        EXPECT_EQ(p.firstAxisLetter, c.first);
        EXPECT_EQ(p.secondAxisLetter, c.second);
        EXPECT_EQ(p.axisSign, c.sign);
    }
}

// The axis options are read from the device in use, and only when it drives
// a text protocol.
TEST(ProtocolGCodeSettings, AxisOptionsComeFromTheCurrentTextDevice)
{
    DeviceProfile own;
    own.Settings = Json(R"({"SwapXYOutput":true,"NegativeWorkspace":true})");
    PlainGCode p;
    p.SetDeviceProfile(&own);
    p.LoadSettings();
    EXPECT_EQ(p.firstAxisLetter, 'X') << "no application record";
    EXPECT_EQ(p.axisSign, 1);

    // Nothing hands this record to the protocol; its existence alone lets LoadSettings find the
    // current device.
    AppState app;
    DeviceProfile current;
    current.Settings = Json(R"({"SwapXYOutput":true,"NegativeWorkspace":true})");
    app.deviceProfile = &current;
    // Starts from swapped and mirrored axes, so that the X and 1 expected below prove a reset and
    // not merely untouched fields.
    p.SetOutputAxes(true, true);
    p.LoadSettings();
    EXPECT_EQ(p.firstAxisLetter, 'X') << "the current device is not a text device";
    EXPECT_EQ(p.axisSign, 1);

    current.ConsoleDevice = true;
    p.LoadSettings();
    EXPECT_EQ(p.firstAxisLetter, 'Y');
    EXPECT_EQ(p.secondAxisLetter, 'X');
    EXPECT_EQ(p.axisSign, -1);

    // NegativeWorkspace is now absent, so the sign must return to 1 as well.
    current.Settings = Json(R"({"SwapXYOutput":1})");
    p.LoadSettings();
    EXPECT_EQ(p.firstAxisLetter, 'X') << "a number is not a bool";
    EXPECT_EQ(p.axisSign, 1);
}

// A value that is not a number or lies outside the port range falls back to 23, while a fraction
// is cut off: 80.9 gives 80, 70000 gives 23.
TEST(ProtocolGCodeSettings, NetworkPortDefaultsToTelnet)
{
    struct Case
    {
        const char* settings;
        quint16 port;
    } cases[] = {
        {nullptr, 23},
        {"{}", 23},
        {R"({"NetworkPort":8080})", 8080},
        {R"({"NetworkPort":"8080"})", 23},
        {R"({"NetworkPort":80.9})", 80},
        {R"({"NetworkPort":65535})", 65535},
        {R"({"NetworkPort":70000})", 23},
        {R"({"NetworkPort":-5})", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "no profile");
        PlainGCode p;
        DeviceProfile profile;
        // The null row attaches no profile at all, which is a different path from the empty
        // settings of the second row.
        if (c.settings) {
            profile.Settings = Json(c.settings);
            p.SetDeviceProfile(&profile);
        }
        quint16 port = 0;
        EXPECT_TRUE(p.GetTCPPort(port));
        EXPECT_EQ(port, c.port);
    }
    PlainProtocol plain;
    // A value no port row uses, to show that a refused request leaves the caller's variable as it
    // was.
    quint16 untouched = 7;
    EXPECT_FALSE(plain.GetTCPPort(untouched)) << "TCP unsupported";
    EXPECT_EQ(untouched, 7);
}
