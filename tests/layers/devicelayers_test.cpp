/*
 * Checks where the application's layer lists get their settings from and where they are stored. A
 * load takes them from the device's default lists, from its galvo lists or from the preferences
 * file, depending on the LoadDefaultCutLayers preference and the device. The tests edit some
 * layers first, load, and then look at which edits survived and which events reached the recording
 * main widget. Saving is checked in the other direction, from the lists to the device. The last
 * test does the same for the visibility of dock windows, which is also kept per device.
 */
#include "layers/devicelayers.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/io/cutsettingjson.h"
#include "document/layertable.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "layers/layertablebuilder.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/recordingmainwidget.h"

namespace {

// Builds the setting through the JSON reader, so it is filled in the same way as one read from a
// file. CutTypeKey turns the type number into the text the reader expects.
std::shared_ptr<CutSetting> DeviceLayer(int index, const QString& name, int type, float speed)
{
    auto s = std::make_shared<CutSetting>();
    ReadCutSettingJson(QJsonObject{{"type", CutTypeKey(type)}, {"index", index}, {"name", name}, {"speed", speed}},
                       s.get());
    return s;
}

class DeviceLayers : public ::testing::Test
{
protected:
    AppState state;
    DeviceProfile device;
    RecordingMainWidget main;

    void SetUp() override
    {
        // Fills the vector and image lists; Vector() and Image() index them without a check, so
        // this has to come first.
        BuildLayerTable();
        state.preferences = MakeOwned<Preferences>();
        device.Name = "Shop laser";
        state.deviceProfile = &device;
        state.MainWidget = &main;
        // Some tests write prefs.ini themselves, and opening it for writing fails if the folder
        // does not exist.
        QDir().mkpath(GetSettingsFolder());
    }
    void TearDown() override
    {
        // main is declared after state and so is destroyed before it; clearing the pointer keeps
        // state from holding a widget that is gone.
        state.MainWidget = nullptr;
        // Without this the next test would find the file, and some tests depend on there being
        // none.
        QFile::remove(GetSettingsFolder() + "/prefs.ini");
    }
    // Looks the layer up on every call, so after a load it gives the current object even if the
    // list entry was replaced.
    CutSetting& Vector(int i) { return *state.vectorLayers[size_t(i)]; }
    CutSetting& Image(int i) { return *state.imageLayers[size_t(i)]; }
};

} // namespace

TEST_F(DeviceLayers, DeviceDefaultsRefillTheLists)
{
    state.preferences->LoadDefaultCutLayers = true;
    // Index 5 appears twice on purpose, to show which of the two settings is taken.
    device.DefaultVectorLayers = {DeviceLayer(0, "Cut outline", CutType::Line, 11),
                                  DeviceLayer(5, "Engrave", CutType::Fill, 250),
                                  DeviceLayer(5, "second five", CutType::Line, 1)};
    device.DefaultImageLayers = {DeviceLayer(2, "Photo", CutType::Image, 300)};

    Vector(7).name = "edited";
    Vector(7).GetSubLayer().speed = 3;
    Vector(30).GetSubLayer().speed = 77;   // tool layers keep theirs
    Vector(32).frame = false;              // and so does "VirtArray"
    Image(4).GetSubLayer().speed = 9;
    // Kept to tell a layer that is reset in place from one that is replaced by a new object.
    CutSetting* before7 = &Vector(7);

    LoadDeviceCutSettings();

    EXPECT_EQ(Vector(0).name, "Cut outline");
    EXPECT_EQ(Vector(0).GetSubLayer().speed, 11.0f);
    EXPECT_NE(&Vector(0), device.DefaultVectorLayers[0].get()) << "a copy, not the device's own";
    EXPECT_EQ(Vector(5).name, "Engrave") << "the first setting of an index wins";
    EXPECT_EQ(Vector(5).GetCutType(), CutType::Fill);
    // The copied setting has to be tied to the application's own layer table again, at the entry
    // for its index.
    EXPECT_EQ(Vector(5).GetLayerEntry(), state.layerTable->At(5));

    EXPECT_EQ(&Vector(7), before7) << "layers without a device setting are reset in place";
    // Name, speed and type all return to their defaults, although only the name and speed had been
    // edited.
    EXPECT_EQ(Vector(7).name, "C07");
    EXPECT_EQ(Vector(7).GetSubLayer().speed, 100.0f);
    EXPECT_EQ(Vector(7).GetCutType(), CutType::Line);

    EXPECT_EQ(Vector(30).GetSubLayer().speed, 77.0f);
    EXPECT_TRUE(Vector(30).IsTool());
    EXPECT_FALSE(Vector(32).frame);

    EXPECT_EQ(Image(2).name, "Photo");
    EXPECT_EQ(Image(2).GetSubLayer().speed, 300.0f);
    EXPECT_EQ(Image(4).name, "C04");
    EXPECT_EQ(Image(4).GetCutType(), CutType::Image);
    EXPECT_EQ(Image(4).GetSubLayer().speed, 100.0f);

    // One event for the whole reload, not one for each layer.
    EXPECT_EQ(main.Ids(), (std::vector<int>{int(LaserEventId::LayerListChanged)}));
}

TEST_F(DeviceLayers, FibreGalvoUsesItsOwnLayers)
{
    state.preferences->LoadDefaultCutLayers = false;
    device.Name = "JCZFiber";
    device.GalvoVectorLayers = {DeviceLayer(1, "mark", CutType::Line, 2000), DeviceLayer(31, "T2", CutType::Tool, 5)};
    device.GalvoImageLayers = {DeviceLayer(3, "bitmap", CutType::Image, 1500)};
    // The device has no setting for layer 2. With the galvo lists such a layer keeps its edits,
    // unlike in the test above, where it is reset.
    Vector(2).name = "untouched";

    LoadDeviceCutSettings();
    EXPECT_EQ(Vector(1).name, "mark");
    EXPECT_EQ(Vector(1).GetSubLayer().speed, 2000.0f);
    EXPECT_EQ(Vector(31).GetSubLayer().speed, 100.0f) << "tool layers are not exempt here";
    EXPECT_EQ(Vector(2).name, "untouched");
    EXPECT_EQ(Image(3).name, "bitmap");

    // Storing hands copies of the lists back to the device.
    Vector(2).GetSubLayer().speed = 42;
    SaveDeviceCutSettings(true);
    // The complete lists are stored, 33 and 30 entries, and replace the two and the one that the
    // device started with.
    ASSERT_EQ(device.GalvoVectorLayers.size(), 33);
    ASSERT_EQ(device.GalvoImageLayers.size(), 30);
    EXPECT_EQ(device.GalvoVectorLayers[2]->GetSubLayer().speed, 42.0f);
    EXPECT_NE(device.GalvoVectorLayers[2].get(), &Vector(2));
    EXPECT_EQ(main.Ids().back(), int(LaserEventId::DeviceChanged));

    // The device writes what it was given and reads it back.
    QJsonObject json;
    // Takes the stored layers through JSON into a second profile, which shares nothing with the
    // first.
    device.WriteJson(json, false);
    DeviceProfile again;
    again.Name = "JCZFiber";
    again.ReadJson(json);
    const CutSetting* layer2 = nullptr;
    // Searches by index, since the position in the list that was read back need not equal the
    // layer's index.
    for (const auto& s : again.GalvoVectorLayers)
        if (s->GetLayerEntry()->index == 2)
            layer2 = s.get();
    ASSERT_NE(layer2, nullptr);
    EXPECT_EQ(layer2->GetSubLayer().speed, 42.0f);
    EXPECT_EQ(again.GalvoImageLayers.size(), 30);
}

TEST_F(DeviceLayers, WithoutDeviceLayersThePreferencesFileIsRead)
{
    state.preferences->LoadDefaultCutLayers = false;
    device.Name = "JCZFiber";  // with empty galvo lists
    QFile prefs(GetSettingsFolder() + "/prefs.ini");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    // CutList mixes both kinds of layers. The two entries share index 3, and their type decides
    // the list: "Scan" goes to the vector layers as a fill, "Image" to the image layers.
    prefs.write(QJsonDocument(QJsonObject{
                                  {"CutList", QJsonArray{QJsonObject{{"type", "Scan"}, {"index", 3}, {"name", "saved"}},
                                                         QJsonObject{{"type", "Image"}, {"index", 3}, {"name", "img"}}}},
                                  {"ToolCutList", QJsonArray{QJsonObject{{"type", "Tool"}, {"index", 30}, {"priority", 6}}}},
                              })
                    .toJson());
    prefs.close();

    LoadDeviceCutSettings();
    EXPECT_EQ(Vector(3).name, "saved");
    EXPECT_EQ(Vector(3).GetCutType(), CutType::Fill);
    EXPECT_EQ(Image(3).name, "img");
    // Loading again must reset this value too. Neither the 2 set here nor the 6 in the file
    // survives; the result is -1.
    Vector(30).priority = 2;
    LoadDeviceCutSettings();
    EXPECT_EQ(Vector(30).priority, -1) << "layers read from the preferences have no place in any order";
    // The entry in the file has no name, so the layer goes by its default one.
    EXPECT_EQ(Vector(30).name, "T1");
    EXPECT_EQ(main.Ids().back(), int(LaserEventId::LayerListChanged));
}

TEST_F(DeviceLayers, BrokenOrMissingPreferencesLeaveTheLists)
{
    state.preferences->LoadDefaultCutLayers = false;
    Vector(4).name = "mine";
    LoadDeviceCutSettings();  // no file
    EXPECT_EQ(Vector(4).name, "mine");

    QFile prefs(GetSettingsFolder() + "/prefs.ini");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    // The text breaks off after a complete first entry. That entry must not be applied either: the
    // file counts as a whole or not at all.
    prefs.write("{\"CutList\": [ {\"index\": 4, \"name\": \"x\"}, ");
    prefs.close();
    LoadDeviceCutSettings();
    EXPECT_EQ(Vector(4).name, "mine");
    // Each load reports the change even though it read nothing. The round brackets matter: they
    // make two equal entries, while braces would make a list of 2 and the event number.
    EXPECT_EQ(main.Ids(), (std::vector<int>(2, int(LaserEventId::LayerListChanged))));
}

TEST_F(DeviceLayers, PreferencesLayersAreReadAsThePreferencesReadThem)
{
    // The layer lists come through the one reader of the preferences file:
    // the default layer settings too, every priority reset, and a damaged
    // file replaced by its previous copy with the reason logged.
    state.preferences->LoadDefaultCutLayers = false;
    const QString path = GetSettingsFolder() + "/prefs.ini";
    // The file is closed, and its bytes written out, when f goes out of scope. A failed
    // ASSERT_TRUE leaves only this lambda, not the test.
    auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray good = QJsonDocument(QJsonObject{
        {"CutList", QJsonArray{QJsonObject{{"type", "Cut"}, {"index", 5}, {"name", "old copy"}, {"priority", 3}}}},
        {"DefaultCutSetting", QJsonObject{{"type", "Cut"}, {"index", 0}, {"name", "default"}, {"speed", 42}}},
    }).toJson();
    write(path + ".old", good);
    write(path, "{\"CutList\": [");
    // Neither file mentions layer 1, so this shows that the priority reset covers more than the
    // layers that are read.
    Vector(1).priority = 4;

    QStringList log;
    // Qt takes a plain function pointer as message handler, so the lambda cannot capture the log.
    // A static pointer can be reached without a capture.
    static QStringList* target = nullptr;
    target = &log;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { target->append(text); });
    LoadDeviceCutSettings();
    // Put back before log goes out of scope; a later message would otherwise be appended to a list
    // that no longer exists.
    qInstallMessageHandler(previous);
    target = nullptr;
    // TearDown removes only prefs.ini. A copy left here could be picked up by later tests that
    // count on a missing or broken file.
    QFile::remove(path + ".old");

    EXPECT_EQ(Vector(5).name, "old copy");
    // The 3 from the file is dropped as well.
    EXPECT_EQ(Vector(5).priority, -1);
    EXPECT_EQ(Vector(1).priority, -1);
    ASSERT_TRUE(state.defaultVectorSetting);
    EXPECT_EQ(state.defaultVectorSetting->name, "default");
    EXPECT_FLOAT_EQ(state.defaultVectorSetting->GetSubLayer().speed, 42.0f);
    EXPECT_FALSE(log.filter("is not valid").isEmpty()) << log.join('\n').toStdString();
}

TEST_F(DeviceLayers, NothingHappensWithoutADevice)
{
    state.deviceProfile = nullptr;
    Vector(1).name = "kept";
    LoadDeviceCutSettings();
    SaveDeviceCutSettings(true);
    EXPECT_EQ(Vector(1).name, "kept");
    // Not even an event is sent, while a load with a device reports one even when there is no file
    // to read.
    EXPECT_TRUE(main.received.empty());
}

TEST_F(DeviceLayers, SavingWithDefaultLayersOnChangesNothing)
{
    state.preferences->LoadDefaultCutLayers = true;
    // With this name and the preference off, an earlier test does store the lists, so here it is
    // the preference alone that prevents it.
    device.Name = "JCZFiber";
    SaveDeviceCutSettings(true);
    EXPECT_TRUE(device.GalvoVectorLayers.isEmpty());
    EXPECT_TRUE(main.received.empty());
}

TEST_F(DeviceLayers, DockVisibilityPerDevice)
{
    QMainWindow window;
    auto* move = new QDockWidget("Move", &window);
    auto* console = new QDockWidget("Console", &window);
    window.addDockWidget(Qt::LeftDockWidgetArea, move);
    window.addDockWidget(Qt::RightDockWidgetArea, console);
    // A dock counts as visible only while its window is shown, so without this every isVisible
    // below would be false.
    window.show();
    // The keys are the names under which the device stores each dock's flag.
    const QMap<QString, QDockWidget*> docks{{"DockState_Move", move}, {"DockState_Console", console}};

    RestoreDockVisibility(docks);  // the device holds no keys yet
    EXPECT_TRUE(move->isVisible());
    EXPECT_TRUE(console->isVisible());

    console->hide();
    SaveDockVisibility(docks);
    // Starts as the opposite of the expected value, and is again the opposite before the second
    // read, so a GetBool that leaves it alone would be noticed.
    bool stored = true;
    ASSERT_TRUE(device.GetBool("DockState_Console", stored));
    EXPECT_FALSE(stored);
    ASSERT_TRUE(device.GetBool("DockState_Move", stored));
    EXPECT_TRUE(stored);

    // Both docks are now visible while the device says hidden for both: the console from the save
    // above, the other from the flag set directly. Restoring has to follow the device and not the
    // current state.
    console->show();
    device.SetBool("DockState_Move", false);
    RestoreDockVisibility(docks);
    EXPECT_FALSE(move->isVisible());
    EXPECT_FALSE(console->isVisible());
}
