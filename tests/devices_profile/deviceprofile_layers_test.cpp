/*
 * Checks how a device profile writes its cut layers to JSON and reads them back. Most tests fill
 * the layer lists, write the profile through Written() and read the result into a fresh profile.
 * Line and image layers share one JSON list and are sorted apart by type on reading, while tool
 * layers travel in a list of their own. The galvo lists are written and read only under the galvo
 * device's name. The last test covers ownership in memory: copied profiles share layer objects,
 * but SetGalvoLayers stores copies.
 */
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Only type and speed are set. Giving the layers of a test different speeds shows which one came
// back at which place.
std::shared_ptr<CutSetting> Layer(int cutType, float speed)
{
    auto s = std::make_shared<CutSetting>();
    s->GetSubLayer().type = cutType;
    s->GetSubLayer().speed = speed;
    return s;
}

// The profile is not const because WriteJson may fill in fields of it. The false asks for the
// whole profile, not just its identity.
QJsonObject Written(DeviceProfile& p)
{
    QJsonObject json;
    p.WriteJson(json, false);
    return json;
}

TEST(DeviceProfileLayers, ToolLayersAreWrittenApartAndReadBack)
{
    DeviceProfile p;
    p.Name = QStringLiteral("GRBL");
    // ReadJson returns true only when it finds a connection type it knows, so the profile needs
    // one for the check further down.
    p.ConnectionType = kConnSerial;
    auto tool = Layer(CutType::Tool, 7);
    tool->doOutput = false;  // a tool layer never cuts
    p.DefaultVectorLayers = {Layer(CutType::Line, 12), tool, nullptr};
    p.DefaultImageLayers = {Layer(CutType::Image, 150)};
    const QJsonObject json = Written(p);
    // The line and the image layer make two. The tool layer goes to the other list, and the null
    // pointer is left out.
    ASSERT_EQ(json.value("DefaultCutList").toArray().size(), 2);
    EXPECT_EQ(json.value("DefaultToolCutList").toArray().size(), 1);
    EXPECT_FALSE(json.contains("CutList"));

    // Through the text form, as the preferences store it.
    DeviceProfile back;
    ASSERT_TRUE(back.ReadJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object()));
    ASSERT_EQ(back.DefaultVectorLayers.size(), 2);
    ASSERT_EQ(back.DefaultImageLayers.size(), 1);
    EXPECT_FALSE(back.DefaultVectorLayers[0]->IsImage());
    EXPECT_EQ(back.DefaultVectorLayers[0]->GetSubLayer().speed, 12.0f);
    // Tool layers are added after those of the main list, so the tool that was second before is
    // second again.
    EXPECT_TRUE(back.DefaultVectorLayers[1]->IsTool());
    EXPECT_EQ(back.DefaultVectorLayers[1]->GetSubLayer().speed, 7.0f);
    EXPECT_TRUE(back.DefaultImageLayers[0]->IsImage());
    EXPECT_EQ(back.DefaultImageLayers[0]->GetSubLayer().speed, 150.0f);

    // Written again, the layers are the same objects as before.
    const QJsonObject again = Written(back);
    EXPECT_EQ(again.value("DefaultCutList"), json.value("DefaultCutList"));
    EXPECT_EQ(again.value("DefaultToolCutList"), json.value("DefaultToolCutList"));

    // Only tool layers are taken from the tool list.
    QJsonObject stray = json;
    // The list now holds a line layer, a number and the real tool layer. Only the last is
    // accepted: one line plus one tool gives 2 vector layers.
    stray.insert("DefaultToolCutList", QJsonArray{QJsonObject{{"type", "Line"}, {"index", 3}}, 5,
                                                  json.value("DefaultToolCutList").toArray().at(0)});
    DeviceProfile strayBack;
    ASSERT_TRUE(strayBack.ReadJson(stray));
    EXPECT_EQ(strayBack.DefaultVectorLayers.size(), 2);
    EXPECT_EQ(strayBack.DefaultImageLayers.size(), 1);
}

// Both cases use the same connection type, so the name alone decides whether the galvo lists take
// part.
TEST(DeviceProfileLayers, GalvoListsOnlyForTheGalvoDevice)
{
    struct Case
    {
        const char* name;
        bool galvo;
    };
    for (const Case& c : {Case{"JCZFiber", true}, Case{"GRBL", false}}) {
        SCOPED_TRACE(c.name);
        DeviceProfile p;
        p.Name = QString::fromLatin1(c.name);
        p.ConnectionType = kConnLibUSB;
        p.GalvoVectorLayers = {Layer(CutType::Line, 800), Layer(CutType::Tool, 0)};
        p.GalvoImageLayers = {Layer(CutType::Image, 900)};
        QJsonObject json = Written(p);
        EXPECT_EQ(json.contains("CutList"), c.galvo);
        if (c.galvo) {
            // Three galvo layers were set above, but only two of them reach this list.
            EXPECT_EQ(json.value("CutList").toArray().size(), 2);
        }

        // "CutList" is read only for the galvo device.
        json.insert("CutList", QJsonArray{QJsonObject{{"type", "Line"}, {"index", 1}},
                                          QJsonObject{{"type", "Image"}, {"index", 2}}});
        DeviceProfile back;
        back.ReadJson(json);
        EXPECT_EQ(back.GalvoVectorLayers.size(), c.galvo ? 1 : 0);
        EXPECT_EQ(back.GalvoImageLayers.size(), c.galvo ? 1 : 0);
    }
}

// One layer is there before reading, and the JSON list adds two objects, giving 3. The number and
// the text are skipped, and the repeated layer is not merged with its twin.
TEST(DeviceProfileLayers, ReadingAddsToTheListsAndSkipsNonObjects)
{
    QJsonObject line{{"type", "Line"}, {"index", 2}};
    QJsonObject json{{"Name", "GRBL"}, {"Type", "Serial"}, {"DefaultCutList", QJsonArray{line, 5, "x", line}}};
    DeviceProfile p;
    p.DefaultVectorLayers = {Layer(CutType::Line, 1)};
    ASSERT_TRUE(p.ReadJson(json));
    EXPECT_EQ(p.DefaultVectorLayers.size(), 3);
}

TEST(DeviceProfileLayers, CopiesShareLayersAndGalvoLayersAreReplacedByCopies)
{
    DeviceProfile p;
    p.DefaultVectorLayers = {Layer(CutType::Line, 5)};
    DeviceProfile copy = p;
    EXPECT_EQ(copy.DefaultVectorLayers[0].get(), p.DefaultVectorLayers[0].get());

    // The test keeps its own reference to this layer, so that it can count the owners after the
    // profile has let go.
    const std::shared_ptr<CutSetting> old = Layer(CutType::Line, 1);
    p.GalvoVectorLayers = {old};
    // These settings live on the stack, so the profile must hold copies and not their addresses.
    CutSetting a;
    a.GetSubLayer().speed = 33;
    CutSetting b;
    b.GetSubLayer().speed = 44;
    // The null pointer is skipped, leaving two layers. With false the vector list is replaced and
    // the image list stays empty.
    p.SetGalvoLayers({&a, nullptr, &b}, false);
    ASSERT_EQ(p.GalvoVectorLayers.size(), 2);
    EXPECT_NE(p.GalvoVectorLayers[0].get(), &a);
    EXPECT_EQ(p.GalvoVectorLayers[0]->GetSubLayer().speed, 33.0f);
    EXPECT_EQ(p.GalvoVectorLayers[1]->GetSubLayer().speed, 44.0f);
    EXPECT_EQ(old.use_count(), 1) << "the replaced setting is released";
    EXPECT_TRUE(p.GalvoImageLayers.isEmpty());
}

} // namespace
