// Camera settings files: the format, its checks, and the dock's export and
// import through the file dialog and message box seams.
#include "camera/cameracap.h"
#include "camera/cameracontrolwidget.h"
#include "camera/camerasettingsfile.h"
#include "camera/lenspresettable.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "ui_cameracontrolwidget.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QJsonArray CsfArray(std::initializer_list<double> values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// The three values that make up a full lens, which an export requires. This one is not a fisheye
// and has five distortion coefficients; the fisheye preset used further down has four.
QJsonObject CsfLens()
{
    QJsonObject o;
    o["cameraIsFisheye"] = false;
    o["cameraMatrix"] = CsfArray({2000, 0, 0, 0, 2000, 0, 1296, 972, 1});
    o["distortionMatrix"] = CsfArray({0.1, -0.2, 0, 0, 0.05});
    return o;
}

// Answers every file dialog with `path` and notes every message box.
struct CsfSeams
{
    QString path;
    QList<MessageBoxCall> boxes;
    QList<FileDialogRequest> dialogs;
    FileDialogResponder oldDialog;
    MessageBoxResponder oldBox;

    CsfSeams()
    {
        // The path is read when a dialog opens, so a test can set it after building this object.
        // An empty path answers like a cancelled dialog.
        oldDialog = SetFileDialogResponder([this](const FileDialogRequest& r, int&) {
            dialogs << r;
            return path.isEmpty() ? QStringList() : QStringList{path};
        });
        oldBox = SetMessageBoxResponder([this](const MessageBoxCall& c) {
            boxes << c;
            // The box is answered at once, so a test never stops to wait for a click.
            return 0;
        });
    }
    ~CsfSeams()
    {
        // The responders hold a pointer to this object, so they have to be taken out before it
        // goes.
        SetFileDialogResponder(oldDialog);
        SetMessageBoxResponder(oldBox);
    }
};

// The least the panel needs for its import and export: preferences, one device and a temporary
// folder. It has no host and no capture service.
struct CsfDock
{
    AppState state;
    DeviceProfile device;
    std::unique_ptr<CameraControlWidget> dock;
    QTemporaryDir dir;

    CsfDock()
    {
        state.preferences = MakeOwned<Preferences>();
        // Set before the panel is built, because the panel works on the state's active device.
        state.deviceProfile = &device;
        dock = std::make_unique<CameraControlWidget>();
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // The file is closed on return, which puts the bytes on disk before an import reads them.
        return p;
    }
};

// A file that cannot be opened reads as empty, so callers check for content before they parse it.
QByteArray CsfRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Fixes the file format byte for byte: four spaces of indent, whole numbers without a decimal
// point, CR LF after each line and after the closing brace. Decoding has to give back the same
// values.
TEST(CameraSettingsFile, EncodingHoldsOnlyPresentCameraKeysSortedWithCrLf)
{
    QJsonObject settings = CsfLens();
    settings["mapScale"] = 1.5;
    settings["cameraSizeX"] = 2592;
    settings["Width"] = 300;  // not a camera key
    const QByteArray expected =
        "{\r\n"
        "    \"cameraIsFisheye\": false,\r\n"
        "    \"cameraMatrix\": [\r\n"
        "        2000,\r\n        0,\r\n        0,\r\n        0,\r\n        2000,\r\n        0,\r\n        1296,\r\n"
        "        972,\r\n        1\r\n"
        "    ],\r\n"
        "    \"cameraSizeX\": 2592,\r\n"
        "    \"distortionMatrix\": [\r\n"
        "        0.1,\r\n        -0.2,\r\n        0,\r\n        0,\r\n        0.05\r\n"
        "    ],\r\n"
        "    \"mapScale\": 1.5\r\n"
        "}\r\n";
    EXPECT_EQ(CameraSettingsFile::Encode(settings), expected);

    QJsonObject back;
    QString error;
    ASSERT_TRUE(CameraSettingsFile::Decode(expected, back, error)) << error.toStdString();
    // The encoder left this key out, so it has to go before the round trip can compare equal.
    settings.remove("Width");
    EXPECT_EQ(back, settings);
    // Files with plain LF line ends have to read the same.
    QByteArray lf = expected;
    lf.replace("\r\n", "\n");
    ASSERT_TRUE(CameraSettingsFile::Decode(lf, back, error));
    EXPECT_EQ(back, settings);
}

TEST(CameraSettingsFile, ValuesOfTheWrongTypeOrLengthRefuseTheFileNamingTheKey)
{
    // The kinds that are told apart: 1 is not a bool, matrices have exactly nine numbers, and four
    // distortion coefficients pass while three or six do not. Picture sizes are whole and not
    // negative. A key present with null is refused rather than taken as absent, but an unknown key
    // is passed over and the file still counts as good.
    const struct
    {
        const char* key;
        QJsonValue value;
        bool ok;
    } cases[] = {
        {"cameraIsFisheye", true, true},
        {"cameraIsFisheye", 1, false},
        {"cameraMatrix", CsfArray({1, 0, 0, 0, 1, 0, 0, 0, 1}), true},
        {"cameraMatrix", CsfArray({1, 0, 0, 0, 1, 0, 0, 0}), false},
        {"cameraMatrix", QJsonArray{1, 0, 0, 0, 1, 0, 0, 0, "1"}, false},
        {"inversePerspective", CsfArray({1, 0, 0, 0, 1, 0, 0, 0, 1, 0}), false},
        {"distortionMatrix", CsfArray({0, 0, 0, 0}), true},
        {"distortionMatrix", CsfArray({0, 0, 0}), false},
        {"distortionMatrix", CsfArray({0, 0, 0, 0, 0, 0}), false},
        {"distortionMatrix", QJsonObject{}, false},
        {"mapScale", 2.5, true},
        {"mapScale", "2.5", false},
        {"cameraSizeX", 1920, true},
        {"cameraSizeY", 1080.5, false},
        {"cameraSizeY", -4, false},
        {"isHeadCamera", "yes", false},
        {"cameraScale", QJsonValue(), false},
        {"cameraOffsetX", -3.25, true},
        {"cameraResolutionY", QJsonArray{}, false},
        {"unknownKey", "anything", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QJsonObject file;
        file[c.key] = c.value;
        QJsonObject values;
        QString error;
        EXPECT_EQ(CameraSettingsFile::Decode(QJsonDocument(file).toJson(), values, error), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QLatin1String(c.key))) << error.toStdString();
            // A refused file hands out no values, so a caller cannot apply half of it.
            EXPECT_TRUE(values.isEmpty());
        }
    }
}

TEST(CameraSettingsFile, FilesThatAreNotCameraSettingsAreRefused)
{
    // The last case is well-formed JSON with one unknown key, which would pass if it were short.
    // Its 1,048,586 bytes are just over 1 MiB, so the size alone refuses it.
    const QByteArray cases[] = {"", "[1,2,3]", "\"text\"", "{\"cameraIsFisheye\": tru", "\xff\xfe{}",
                                "{\"pad\":\"" + QByteArray(1024 * 1024, 'a') + "\"}"};
    for (const QByteArray& bytes : cases) {
        QJsonObject values;
        QString error;
        // Only the first 40 bytes are printed on failure, because one case is a megabyte long.
        EXPECT_FALSE(CameraSettingsFile::Decode(bytes, values, error)) << bytes.left(40).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(CameraSettingsFile, ShippedPresetParsesAsTheExampleLens)
{
    const std::vector<LensPreset> presets = LensPresetTable::Entries();
    // Stops the test here if the table is shorter, since entry 3 is used right after.
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets[3].width, 2592);
    EXPECT_EQ(presets[3].height, 1944);
    QFile file(presets[3].file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\r\n"));
    QJsonObject values;
    QString error;
    ASSERT_TRUE(CameraSettingsFile::Decode(bytes, values, error)) << error.toStdString();
    // A preset describes the lens only; it brings no picture size, alignment or scale.
    EXPECT_EQ(values.keys(), QStringList({"cameraIsFisheye", "cameraMatrix", "distortionMatrix"}));
    EXPECT_TRUE(values["cameraIsFisheye"].toBool());
    EXPECT_DOUBLE_EQ(values["cameraMatrix"].toArray()[0].toDouble(), 3198.055167462105);
    // Entry 7 is the vertical centre in the column by column order: about 1003, near the middle of
    // a picture 1944 high.
    EXPECT_DOUBLE_EQ(values["cameraMatrix"].toArray()[7].toDouble(), 1003.1786529462297);
    EXPECT_DOUBLE_EQ(values["distortionMatrix"].toArray()[3].toDouble(), 68.47136040163973);
    // The same bytes as the writer makes of them.
    EXPECT_EQ(CameraSettingsFile::Encode(values), bytes);
}

TEST(CameraSettingsFileDock, ExportWithoutAFullLensIsRefused)
{
    CsfDock d;
    CsfSeams seams;
    seams.path = d.dir.filePath("out.kxcm");
    d.device.Settings = CsfLens();
    // One missing lens value is enough to refuse. The alignment and scale added below do not make
    // up for it.
    d.device.Settings.remove("distortionMatrix");
    d.device.Settings["inversePerspective"] = CsfArray({1, 0, 0, 0, 1, 0, 0, 0, 1});
    d.device.Settings["mapScale"] = 1.0;
    d.dock->Form()->actionExport_Camera_Settings->trigger();
    ASSERT_EQ(seams.boxes.size(), 1);
    EXPECT_EQ(seams.boxes[0].title, "Camera data is incomplete");
    // The check comes before the question for a file name, so the user does not pick a name in
    // vain.
    EXPECT_TRUE(seams.dialogs.isEmpty());
    EXPECT_FALSE(QFile::exists(seams.path));
}

TEST(CameraSettingsFileDock, ExportWritesTheDevicesCameraKeysAndCompletesTheName)
{
    // The ending is added only to a name that has none; another ending such as .json is kept as
    // typed.
    const struct
    {
        const char* typed;
        const char* written;
    } cases[] = {{"lens", "lens.kxcm"}, {"lens.kxcm", "lens.kxcm"}, {"lens.json", "lens.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CsfDock d;
        CsfSeams seams;
        seams.path = d.dir.filePath(c.typed);
        d.device.Settings = CsfLens();
        d.device.Settings["cameraSizeX"] = 2592;
        d.device.Settings["cameraSizeY"] = 1944;
        // A device setting that is not a camera key; the list of keys below shows that it stays
        // out of the file.
        d.device.Settings["Speed"] = 100;
        d.dock->Form()->actionExport_Camera_Settings->trigger();
        EXPECT_TRUE(seams.boxes.isEmpty());
        ASSERT_EQ(seams.dialogs.size(), 1);
        EXPECT_EQ(seams.dialogs[0].caption, "Export Camera Data");
        EXPECT_EQ(seams.dialogs[0].filters, QStringList{"Camera Calibration Files (*.kxcm)"});
        const QByteArray bytes = CsfRead(d.dir.filePath(c.written));
        ASSERT_FALSE(bytes.isEmpty());
        // Looks for a doubled ending: neither "lens.kxcm.kxcm" nor "lens.json.kxcm" may appear.
        EXPECT_FALSE(QFile::exists(d.dir.filePath(QString(c.written) + ".kxcm")));
        const QJsonObject back = QJsonDocument::fromJson(bytes).object();
        EXPECT_EQ(back.keys(), QStringList({"cameraIsFisheye", "cameraMatrix", "cameraSizeX", "cameraSizeY", "distortionMatrix"}));
        // The folder is remembered, without the file name.
        EXPECT_EQ(d.state.preferences.Values()->LastExportPath, d.dir.path());
    }
}

// An import is laid over the device's settings: keys in the file replace the old values, and the
// others stay as they were.
TEST(CameraSettingsFileDock, ImportSetsOnlyTheKeysTheFileHolds)
{
    CsfDock d;
    CsfSeams seams;
    d.device.Settings = CsfLens();
    d.device.Settings["inversePerspective"] = CsfArray({2, 0, 0, 0, 2, 0, -1, -1, 1});
    d.device.Settings["mapScale"] = 1.0;
    const QJsonObject before = d.device.Settings;

    // The file also holds Width, which is not a camera key; the expected settings have no such
    // entry, so it must not slip in.
    seams.path = d.Write("scale.kxcm", "{\r\n    \"mapScale\": 2.5,\r\n    \"Width\": 9\r\n}\r\n");
    d.dock->Form()->actionImport_Camera_Settings->trigger();
    EXPECT_TRUE(seams.boxes.isEmpty());
    QJsonObject expected = before;
    expected["mapScale"] = 2.5;
    EXPECT_EQ(d.device.Settings, expected);

    // A preset carries only the lens: the alignment stays.
    QFile preset(LensPresetTable::Entries()[3].file);
    ASSERT_TRUE(preset.open(QIODevice::ReadOnly));
    // The preset is copied to a plain file, so it takes the same way through the dialog as a
    // user's file.
    seams.path = d.Write("preset.kxcm", preset.readAll());
    d.dock->Form()->actionImport_Camera_Settings->trigger();
    EXPECT_TRUE(d.device.Settings["cameraIsFisheye"].toBool());
    EXPECT_EQ(d.device.Settings["inversePerspective"], before["inversePerspective"]);
    // The old lens had five coefficients and the preset has four, so the list was replaced as a
    // whole and not merged number by number.
    EXPECT_EQ(d.device.Settings["distortionMatrix"].toArray().size(), 4);
    // The panel's own calibration follows the import without a separate load.
    EXPECT_TRUE(d.dock->Calibration().isCalibrated);
}

TEST(CameraSettingsFileDock, ImportOfABadFileNamesItAndChangesNothing)
{
    // In the last case mapScale is valid and cameraIsFisheye is not. The whole file is refused, so
    // the good value must not reach the device either.
    const QByteArray cases[] = {"this is not json", "", "[1]", "{\"cameraMatrix\": [1, 2, 3]}",
                                "{\"mapScale\": 2, \"cameraIsFisheye\": \"yes\"}"};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // A new panel and device for each file, so one refusal cannot affect the next.
        CsfDock d;
        CsfSeams seams;
        d.device.Settings = CsfLens();
        const QJsonObject before = d.device.Settings;
        seams.path = d.Write("bad.kxcm", bytes);
        d.dock->Form()->actionImport_Camera_Settings->trigger();
        ASSERT_EQ(seams.boxes.size(), 1);
        // The message names the file, which tells the user which one was refused.
        EXPECT_TRUE(seams.boxes[0].text.contains("bad.kxcm"));
        EXPECT_EQ(d.device.Settings, before);
    }
    CsfDock d;
    CsfSeams seams;
    // Nothing was written under this name. A file that cannot be opened has its own message title,
    // apart from one that was read and refused.
    seams.path = d.dir.filePath("missing.kxcm");
    d.dock->Form()->actionImport_Camera_Settings->trigger();
    ASSERT_EQ(seams.boxes.size(), 1);
    EXPECT_EQ(seams.boxes[0].title, "File open failed");
}

TEST(CameraSettingsFileDock, ImportRefusesValuesNoRealCameraHasNamingTheKey)
{
    const QJsonArray lens = CsfArray({2000, 0, 0, 0, 2000, 0, 1296, 972, 1});
    // A plausible alignment: its perspective terms, third and sixth, are tiny (1e-5 and 2e-5),
    // since they are multiplied by pixel positions in the thousands.
    const QJsonArray perspective = CsfArray({1.2, 0.01, 1e-5, -0.02, 1.1, 2e-5, -300, -150, 1});
    // These values have the right type and length, so only checks on their size and meaning can
    // refuse them. The centre 3000 lies outside a picture 2592 wide. The singular matrix has 1 x 4
    // - 2 x 2 = 0 and cannot be inverted. The horizon case has 5 where the plausible alignment has
    // 1e-5.
    const struct
    {
        const char* name;
        const char* key;
        QJsonObject file;
    } cases[] = {
        {"zero fx", "cameraMatrix", {{"cameraMatrix", CsfArray({0, 0, 0, 0, 2000, 0, 1296, 972, 1})}}},
        {"negative fy", "cameraMatrix", {{"cameraMatrix", CsfArray({2000, 0, 0, 0, -2000, 0, 1296, 972, 1})}}},
        {"huge fx", "cameraMatrix", {{"cameraMatrix", CsfArray({1e300, 0, 0, 0, 2000, 0, 1296, 972, 1})}}},
        {"negative centre", "cameraMatrix", {{"cameraMatrix", CsfArray({2000, 0, 0, 0, 2000, 0, -5, 972, 1})}}},
        {"centre outside the stated picture", "cameraMatrix",
         {{"cameraMatrix", CsfArray({2000, 0, 0, 0, 2000, 0, 3000, 972, 1})}, {"cameraSizeX", 2592}, {"cameraSizeY", 1944}}},
        {"not a pinhole camera", "cameraMatrix", {{"cameraMatrix", CsfArray({2000, 0, 0.5, 0, 2000, 0, 1296, 972, 1})}}},
        {"all-zero lens", "cameraMatrix", {{"cameraMatrix", CsfArray({0, 0, 0, 0, 0, 0, 0, 0, 0})}}},
        {"coefficients of 1e300", "distortionMatrix", {{"distortionMatrix", CsfArray({1e300, 0, 0, 0, 0})}}},
        {"fisheye coefficient of -5000", "distortionMatrix", {{"distortionMatrix", CsfArray({0.1, 0.2, -5000, 1})}}},
        {"all-zero perspective", "inversePerspective", {{"inversePerspective", CsfArray({0, 0, 0, 0, 0, 0, 0, 0, 0})}}},
        {"1e9 perspective", "inversePerspective", {{"inversePerspective", CsfArray({1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9})}}},
        {"singular perspective", "inversePerspective", {{"inversePerspective", CsfArray({1, 2, 0, 2, 4, 0, 0, 0, 1})}}},
        {"horizon in the picture", "inversePerspective", {{"inversePerspective", CsfArray({1, 0, 5, 0, 1, 0, 0, 0, 1})}}},
        {"mapScale -5", "mapScale", {{"mapScale", -5}}},
        {"mapScale 1e-9", "mapScale", {{"mapScale", 1e-9}}},
        {"mapScale 1e30", "mapScale", {{"mapScale", 1e30}}},
        {"mapScale 0", "mapScale", {{"mapScale", 0}}},
        {"head camera scale 0", "cameraScale", {{"cameraScale", 0}}},
        {"head camera offset 1e12", "cameraOffsetY", {{"cameraOffsetY", 1e12}}},
        {"resolution of half a pixel", "cameraResolutionX", {{"cameraResolutionX", 640.5}}},
        {"picture of 1e9 pixels", "cameraSizeX", {{"cameraSizeX", 1e9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsfDock d;
        CsfSeams seams;
        d.device.Settings = CsfLens();
        // The device starts with a full set of values, so a refused import that still changed one
        // of them would show.
        d.device.Settings["inversePerspective"] = perspective;
        d.device.Settings["mapScale"] = 1.25;
        const QJsonObject before = d.device.Settings;
        QJsonObject file = c.file;
        if (!file.contains("cameraIsFisheye"))
            file["cameraIsFisheye"] = false;  // a sound member beside the bad one is not taken either
        seams.path = d.Write("crafted.kxcm", QJsonDocument(file).toJson());
        d.dock->Form()->actionImport_Camera_Settings->trigger();
        ASSERT_EQ(seams.boxes.size(), 1);
        EXPECT_TRUE(seams.boxes[0].text.contains("crafted.kxcm")) << seams.boxes[0].text.toStdString();
        // The key is looked for with its quotes, so a longer name that contains it does not count.
        EXPECT_TRUE(seams.boxes[0].text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.key))))
            << seams.boxes[0].text.toStdString();
        EXPECT_EQ(d.device.Settings, before);
    }

    // Real values of the same kinds are taken: a lens with its picture, a
    // realistic perspective, a small map scale, a strong fisheye term.
    CsfDock d;
    CsfSeams seams;
    // The counterpart to the refusals: a fisheye coefficient of -19.8 passes where -5000 did not,
    // and a scale of 0.35 where 1e-9 did not.
    const QJsonObject good{{"cameraMatrix", lens},           {"cameraSizeX", 2592},  {"cameraSizeY", 1944},
                           {"inversePerspective", perspective}, {"mapScale", 0.35},    {"cameraIsFisheye", true},
                           {"distortionMatrix", CsfArray({0.52, 0.97, -19.8, 68.5})}, {"cameraScale", 12.5}};
    seams.path = d.Write("good.kxcm", QJsonDocument(good).toJson());
    d.dock->Form()->actionImport_Camera_Settings->trigger();
    EXPECT_TRUE(seams.boxes.isEmpty());
    // This device began without settings, so each value found here was brought by the file.
    for (auto it = good.begin(); it != good.end(); ++it)
        EXPECT_EQ(d.device.Settings.value(it.key()), it.value()) << it.key().toStdString();
}
