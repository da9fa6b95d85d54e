// Bundles: archives written by the export are read back by Debian's unzip,
// zipinfo and python3's zipfile; bundles made by those tools (and hand-made
// broken ones) go through the import, which must write nothing outside its
// folders and keep the user's files.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artlibrary.h"
#include "libraries/artlibrarylist.h"
#include "libraries/bundleexporter.h"
#include "libraries/bundleformat.h"
#include "libraries/bundleimporter.h"
#include "libraries/vendormarkup.h"
#include "libraries/zipactionmodel.h"
#include "libraries/zipreader.h"
#include "libraries/zipwriter.h"
#include "services/preferences.h"

namespace {

// Tests bundles, zip archives that carry settings, devices and libraries between installations.
// BundleInstallation stands for one user's machine by pointing HOME and the settings folder at a
// temporary folder. A round trip lets BundleExporter fill a ZipActionModel with lines and write
// the checked ones, then BundleImporter reads the manifest into another model and carries out its
// checked lines. Those settings are process-wide, so one installation must be gone before the next
// is built. Other tests check single rules: versions, file names, vendor pictures and markup, and
// what damaged archives may leave behind.
QByteArray BundleFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the missing folders above the file first. A short write counts as failure, and an
// existing file is overwritten.
bool BundleWriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The same display name always gives the same bytes, so tests can tell which library ended up in a
// file by comparing it with a fresh call. The name is inserted as it stands and must not hold XML
// special characters.
QByteArray LibraryXml(const QString& displayName)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KestreluxLibrary DisplayName=\"%1\">\n"
                          "</KestreluxLibrary>\n").arg(displayName).toUtf8();
}

// Runs a program to its end; its standard output, or a marked failure.
QString BundleRunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // When the program cannot start, exitCode is left alone. Callers therefore set it to -1
    // beforehand, so that a missing tool cannot pass for exit code 0.
    if (!p.waitForStarted(60000))
        return QStringLiteral("<cannot start %1>").arg(program);
    // Waits without a limit; a tool that never ends would hang the test run.
    p.waitForFinished(-1);
    if (exitCode)
        *exitCode = p.exitCode();
    // Error output is appended to standard output, so a warning from the tool becomes part of the
    // text that the caller parses.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Every plain file below the folder with a digest of its bytes.
QMap<QString, QByteArray> BundleListing(const QString& root)
{
    QMap<QString, QByteArray> out;
    // Hidden and system entries are included, so a stray dot file also shows up in a comparison.
    // Empty folders are not listed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to the root, in a sorted map, let two listings be compared with one ==.
        out.insert(QDir(root).relativeFilePath(path),
                   QCryptographicHash::hash(BundleFileBytes(path), QCryptographicHash::Sha1));
    }
    return out;
}

// One installation: its own home (with the documents folder), settings
// folder and preferences record.
struct BundleInstallation
{
    QTemporaryDir root;
    AppState state;
    QByteArray oldHome;

    BundleInstallation()
    {
        QDir().mkpath(Home());
        QDir().mkpath(Settings());
        // Must be read before Activate changes HOME, or the destructor would put the temporary
        // home back.
        oldHome = qgetenv("HOME");
        // Comes before the preferences are made, so that any folder looked up on the way already
        // lies inside this installation.
        Activate();
        state.preferences = MakeOwned<Preferences>();
    }
    ~BundleInstallation()
    {
        FreeAllArtLibraries();
        qputenv("HOME", oldHome);
        // Drops the cached path, since the folder it names is about to be deleted.
        AppState::SettingsFolderCache.clear();
    }
    void Activate()
    {
        qputenv("HOME", Home().toLocal8Bit());
        AppState::SettingsFolderCache = Settings();
    }
    QString Home() const { return root.path() + QStringLiteral("/home"); }
    QString Settings() const { return root.path() + QStringLiteral("/settings"); }
    // The place below this home where the tests expect imported libraries and correction files.
    QString Documents(const QString& sub) const { return Home() + QStringLiteral("/Documents/Kestrelux/") + sub; }
    Preferences& Prefs() { return *state.preferences; }

    // The returned reference stays valid while DeviceList grows, because the list holds pointers
    // to the profiles.
    DeviceProfile& AddDevice(const QString& display, const QString& guid)
    {
        auto d = std::make_unique<DeviceProfile>(DeviceProfile::FromDescriptor(FindProtocolByName(QStringLiteral("GRBL"))));
        d->DisplayName = display;
        d->GUID = guid;
        Prefs().DeviceList.push_back(std::move(d));
        return *Prefs().DeviceList.back();
    }
};

// Every message box is recorded and answered with its escape button, so no test waits for a user
// and each can check which boxes came up.
class BundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            return call.escapeButton;
        });
    }
    void TearDown() override { SetMessageBoxResponder(previousBox); }

    QList<MessageBoxCall> boxes;
    MessageBoxResponder previousBox;
};

// The first installation: settings, hotkeys, presets, three wood.ckx and two
// my.lib.ckx from different folders, a library file named vendor.json, two
// devices of one display name (one with a lens correction file, linked to a
// library), an art library.
void BundleFillSource(BundleInstallation& a, const QString& outside)
{
    // The export path and the recent files belong to this machine and must not reach the second
    // installation; the 61 seconds must. The round trip test checks all three.
    a.Prefs().LastExportPath = QStringLiteral("/somewhere/else");
    a.Prefs().AutoSaveSeconds = 61;
    a.Prefs().RecentFiles = QStringList{QStringLiteral("/x/recent.kstx2")};
    ASSERT_TRUE(BundleWriteFile(a.Settings() + "/hotkeys.json", R"({"actionOpen": "Ctrl+Shift+O"})"));
    ASSERT_TRUE(BundleWriteFile(a.Settings() + "/presets/image_presets.kximg", R"({"Photo": {"Gamma": 1.5}})"));
    ASSERT_TRUE(BundleWriteFile(a.Settings() + "/presets/material_test_presets.kxmt", R"({"Grid": {"Rows": 5}})"));
    QStringList libraries;
    // Three files with one base name in different folders, so the export has to number the
    // members: wood.ckx, wood_1.ckx and wood_2.ckx.
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("%1/w%2/wood.ckx").arg(outside).arg(i);
        ASSERT_TRUE(BundleWriteFile(path, LibraryXml(QStringLiteral("Wood %1").arg(i))));
        libraries << path;
    }
    for (int i = 0; i < 2; ++i) {
        const QString path = QStringLiteral("%1/m%2/my.lib.ckx").arg(outside).arg(i);
        ASSERT_TRUE(BundleWriteFile(path, LibraryXml(QStringLiteral("Mine %1").arg(i))));
        libraries << path;
    }
    // A library that shares its name with a file bundles may use themselves; the export stores it
    // as vendor_1.json.
    ASSERT_TRUE(BundleWriteFile(outside + "/v/vendor.json", LibraryXml(QStringLiteral("Vendor named"))));
    libraries << outside + "/v/vendor.json";
    a.Prefs().MaterialLibraries = libraries;
    ASSERT_TRUE(BundleWriteFile(outside + "/lens.cor", QByteArray("correction table", 16)));
    DeviceProfile& first = a.AddDevice(QStringLiteral("Laser"), QStringLiteral("GuidOne001"));
    first.SetString(QStringLiteral("CorrectionFile"), outside + "/lens.cor");
    // Index 1 is the second wood.ckx, shown as "Wood 1". Its member name in the archive differs
    // from its file name, so the link has to follow the renaming.
    first.LastDevLibraryPath = libraries.at(1);
    DeviceProfile& second = a.AddDevice(QStringLiteral("Laser"), QStringLiteral("GuidTwo002"));
    // Index 3 is the first my.lib.ckx, the library that the round trip test leaves out of the
    // bundle.
    second.LastDevLibraryPath = libraries.at(3);
    ArtLibrary art;
    QDir().mkpath(outside + "/art");
    // Writes the file through a local record. The next call loads it into the list of art
    // libraries.
    ASSERT_TRUE(art.CreateFile(outside + "/art/shapes.kxart"));
    ASSERT_TRUE(LoadArtLibrary(outside + "/art/shapes.kxart"));
}

// Goes through the program's own ZipReader with its size limit and returns the inner object. A
// missing member or broken JSON gives an empty object, so later checks fail instead of crashing.
QJsonObject BundleReadManifest(const QString& archive)
{
    ZipReader reader(archive);
    return QJsonDocument::fromJson(reader.ReadFile(Bundle::kManifestName, ZipReader::kMemberLimit))
        .object().value(QStringLiteral("KestreluxSoftware")).toObject();
}

// The full round trip: export from one installation, check the archive with outside tools, import
// into a second one, open the same bundle again, and finally let the second installation import a
// bundle of its own.
TEST_F(BundleTest, ExportIsReadByDebianToolsAndImportsIntoASecondInstallation)
{
    QTemporaryDir outside;
    const QString archive = outside.path() + "/out.kxzip";
    {
        // The first installation lives in this block only. HOME is back to its old value before
        // the second one is built, while the archive survives in the outside folder.
        BundleInstallation a;
        BundleFillSource(a, outside.path());
        ZipActionModel model;
        BundleExporter exporter(model, false);
        exporter.RebuildLines();
        // The device linked to my.lib.ckx (second) travels without its library.
        model.ForEachLineRecord([&](BundleLine& line) {
            // Unchecks the first my.lib.ckx. The second one then travels under the plain name, and
            // the device linked to the first has to lose its link.
            if (line.Text("path") == a.Prefs().MaterialLibraries.at(3))
                model.SetChecked(&line, false);
        });
        QString error;
        std::vector<int> steps;
        ASSERT_TRUE(exporter.Export(archive, error, [&](int v) { steps.push_back(v); })) << error.toStdString();
        // Progress runs up to 1000, and the last report must be the full value.
        EXPECT_EQ(steps.back(), 1000);
    }

    // Debian's tools read what we wrote.
    int code = -1;
    const QStringList members = BundleRunTool("unzip", {"-Z1", archive}, &code).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(code, 0);
    // Order matters here: the members follow the lines, and the manifest comes last.
    EXPECT_EQ(members, (QStringList{"settings.kxprefs", "hotkeys.json", "image_presets.kximg",
                                    "material_test_presets.kxmt", "GuidOne001.kxdev", "GuidTwo002.kxdev",
                                    "wood.ckx", "wood_1.ckx", "wood_2.ckx", "my.lib.ckx", "vendor_1.json",
                                    "shapes.kxart", "KestreluxSoftware.json"}));
    for (const QString& m : members)
        EXPECT_FALSE(m.endsWith('/')) << m.toStdString();
    // Unzip's test mode unpacks each member and compares its checksum without writing files.
    BundleRunTool("unzip", {"-tq", archive}, &code);
    EXPECT_EQ(code, 0);
    const QString info = BundleRunTool("zipinfo", {archive});
    // zipinfo prints defX for deflate at maximum compression. One match per member means that none
    // was stored with another method.
    EXPECT_EQ(info.count(" defX "), members.size()) << info.toStdString();
    const QString py = BundleRunTool("python3", {"-c", "import sys, zipfile\n"
                                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                                 "print(z.testzip())\n"
                                                 "print(sum(len(z.read(n)) for n in z.namelist()))",
                                           archive});
    // testzip returns None when no member has a bad checksum.
    EXPECT_TRUE(py.startsWith("None\n")) << py.toStdString();
    const QString settings = BundleRunTool("unzip", {"-p", archive, "settings.kxprefs"});
    const QJsonObject prefs = QJsonDocument::fromJson(settings.toUtf8()).object();
    EXPECT_TRUE(prefs.contains("MaterialLibraries"));
    for (const QString& key : Bundle::RemovedSettingsKeys())
        EXPECT_FALSE(prefs.contains(key)) << key.toStdString();

    // The manifest: link kept for the first device only, no private keys.
    const QJsonObject manifest = BundleReadManifest(archive);
    const QJsonArray entries = manifest.value("manifest").toArray();
    EXPECT_EQ(manifest.value("version").toObject().value("Bundle").toString(), "1.0");
    EXPECT_EQ(manifest.value("guid").toString().size(), 10);
    QJsonObject one, two;
    for (const QJsonValue& v : entries) {
        const QJsonObject e = v.toObject();
        // These keys are used by the model while the window is open. Paths and ids in the manifest
        // would tell others about the sender's folders.
        for (const char* key : {"id", "class", "path", "link-path", "checked", "checkable", "desc"})
            EXPECT_FALSE(e.contains(key)) << key;
        if (e.value("filename") == "GuidOne001.kxdev")
            one = e;
        if (e.value("filename") == "GuidTwo002.kxdev")
            two = e;
    }
    // The link names the member, not the original file: the second of the three wood.ckx files
    // became wood_1.ckx.
    EXPECT_EQ(one.value("link-filename").toString(), "wood_1.ckx");
    EXPECT_EQ(one.value("link-name").toString(), "Wood 1");
    // The library of this device was unchecked, so a link would point to a member that the archive
    // does not hold.
    EXPECT_FALSE(two.contains("link-name"));
    EXPECT_FALSE(two.contains("link-filename"));
    const QJsonObject device = QJsonDocument::fromJson(BundleRunTool("unzip", {"-p", archive, "GuidOne001.kxdev"}).toUtf8())
                                   .object().value("DeviceList").toArray().at(0).toObject();
    EXPECT_EQ(device.value("Settings").toObject().value("CorrectionFile").toString(), "lens.cor");
    // Inside the device file the path is cut to its bare name, without the sender's folder. That
    // name alone would point to the wrong wood library; the manifest's link-filename tells them
    // apart.
    EXPECT_EQ(device.value("LastDevLibraryPath").toString(), "wood.ckx");

    // A second installation takes everything in.
    BundleInstallation b;
    // This installation already has a different wood.ckx. The import must keep it and move its own
    // three files on by one number.
    ASSERT_TRUE(BundleWriteFile(b.Documents("MaterialLibraries/wood.ckx"), LibraryXml("Someone else's")));
    const QByteArray theirs = BundleFileBytes(b.Documents("MaterialLibraries/wood.ckx"));
    ZipActionModel model;
    BundleImporter importer(archive, model);
    ASSERT_TRUE(importer.LoadManifest()) << importer.LoadError().toStdString();
    QMap<QString, QString> status;
    model.ForEachLine([&](QVariantMap& d) {
        if (d.value("class") == "reader")
            status.insert(d.value("filename").toString(), d.value("status").toString());
    });
    EXPECT_EQ(status.value("settings.kxprefs").toStdString(), "merge");
    EXPECT_EQ(status.value("GuidOne001.kxdev").toStdString(), "merge");
    EXPECT_EQ(status.value("wood.ckx").toStdString(), "merge");
    const QStringList failures = importer.ImportChecked();
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    EXPECT_TRUE(importer.DevicesAdded());

    EXPECT_EQ(BundleFileBytes(b.Documents("MaterialLibraries/wood.ckx")), theirs);
    // The archive's wood.ckx finds its name taken and becomes wood_1.ckx. The archive's wood_1.ckx
    // in turn becomes wood_2.ckx, and wood_2.ckx becomes wood_3.ckx.
    EXPECT_EQ(BundleFileBytes(b.Documents("MaterialLibraries/wood_1.ckx")), LibraryXml("Wood 0"));
    EXPECT_EQ(BundleFileBytes(b.Documents("MaterialLibraries/wood_2.ckx")), LibraryXml("Wood 1"));
    EXPECT_EQ(BundleFileBytes(b.Documents("MaterialLibraries/wood_3.ckx")), LibraryXml("Wood 2"));
    // Stored under its original name again; the number was needed inside the archive only.
    EXPECT_EQ(BundleFileBytes(b.Documents("MaterialLibraries/vendor.json")), LibraryXml("Vendor named"));
    EXPECT_TRUE(QFileInfo(b.Documents("ArtLibraries/shapes.kxart")).isFile());
    // An imported art library is also put on the list, not just copied to its folder.
    EXPECT_GE(FindArtLibraryIndex(b.Documents("ArtLibraries/shapes.kxart")), 0);
    EXPECT_EQ(BundleFileBytes(b.Settings() + "/hotkeys.json"), QByteArray(R"({"actionOpen": "Ctrl+Shift+O"})"));
    EXPECT_EQ(BundleFileBytes(b.Settings() + "/presets/image_presets.kximg"), QByteArray(R"({"Photo": {"Gamma": 1.5}})"));
    EXPECT_TRUE(b.Prefs().MaterialLibraries.contains(b.Documents("MaterialLibraries/wood_2.ckx")));
    EXPECT_TRUE(b.Prefs().LastExportPath.isEmpty());
    EXPECT_EQ(b.Prefs().AutoSaveSeconds, 61);
    EXPECT_TRUE(b.Prefs().RecentFiles.isEmpty());
    ASSERT_EQ(b.Prefs().DeviceList.size(), 2u);
    const DeviceProfile& imported = *b.Prefs().DeviceList.at(0);
    // The link was renamed twice: "Wood 1" was wood_1.ckx in the archive and is wood_2.ckx on this
    // disk. The device has to follow the file and not the name.
    EXPECT_EQ(imported.LastDevLibraryPath, b.Documents("MaterialLibraries/wood_2.ckx"));
    QString cor;
    imported.GetString("CorrectionFile", cor);
    // The stored name carries the first 16 hex digits of the content's SHA-1. Equal content
    // therefore gets an equal name, which is what lets the later import reuse the file.
    const QString hash = QCryptographicHash::hash(QByteArray("correction table", 16), QCryptographicHash::Sha1).toHex().left(16);
    EXPECT_EQ(cor, b.Documents("CorFiles/lens.") + hash + ".cor");
    EXPECT_EQ(BundleFileBytes(cor), QByteArray("correction table", 16));
    // Both devices were called "Laser", so the second one is numbered on the way in.
    EXPECT_EQ(b.Prefs().DeviceList.at(1)->DisplayName, "Laser (1)");
    EXPECT_TRUE(b.Prefs().DeviceList.at(1)->LastDevLibraryPath.isEmpty());

    // Opened again: files stored under their own names are "done".
    ZipActionModel again;
    BundleImporter second(archive, again);
    ASSERT_TRUE(second.LoadManifest());
    again.ForEachLine([&](QVariantMap& d) {
        const QString f = d.value("filename").toString();
        // The wood files are left out of this check because they were stored under other numbers
        // than their own names.
        if (f == "my.lib.ckx" || f == "vendor_1.json" || f == "shapes.kxart" || f == "hotkeys.json") {
            EXPECT_EQ(d.value("status").toString().toStdString(), "done") << f.toStdString();
        }
    });

    // A bundle of the second installation, opened there: its devices are
    // "clone" and start unchecked, and importing a checked clone reuses the
    // stored correction file.
    const QString own = outside.path() + "/own.kxzip";
    {
        ZipActionModel model2;
        BundleExporter exporter2(model2, false);
        exporter2.RebuildLines();
        QString error;
        ASSERT_TRUE(exporter2.Export(own, error)) << error.toStdString();
    }
    // Counted before the import, so that the check at the end shows whether another correction
    // file was written.
    const int corFiles = QDir(b.Documents("CorFiles")).entryList(QDir::Files).size();
    ZipActionModel third;
    BundleImporter ownImport(own, third);
    ASSERT_TRUE(ownImport.LoadManifest());
    third.ForEachLineRecord([&](BundleLine& line) {
        if (line.Text("action") != "import-device")
            return;
        // Identifier and settings both match an installed device, which makes the line a "clone"
        // that starts unticked. The same identifier with other settings gives "merge", as the next
        // test shows.
        EXPECT_EQ(line.Text("status").toStdString(), "clone") << line.Text("name").toStdString();
        EXPECT_FALSE(line.Flag("checked"));
        // The row says why it starts unticked; here the user adds copies.
        const QModelIndex notes = third.IndexOf(&line, 3);
        EXPECT_EQ(third.data(notes, Qt::DisplayRole).toString(), "Already installed: replace it");
        EXPECT_TRUE(third.data(notes, Qt::ToolTipRole).toString().contains(
            QStringLiteral("installed already as \"%1\", with the same settings").arg(line.Text("name"))));
        // Column 3 takes the choice as a number: 0 replaces the installed device, 1 adds a copy.
        ASSERT_TRUE(third.setData(notes, 1, Qt::EditRole));
        third.SetChecked(&line, true);
    });
    EXPECT_TRUE(ownImport.ImportChecked().isEmpty());
    // Two devices were installed and both were added again as copies, so the list holds four.
    EXPECT_EQ(b.Prefs().DeviceList.size(), 4u);
    EXPECT_EQ(QDir(b.Documents("CorFiles")).entryList(QDir::Files).size(), corFiles);
}

// A bundle's device whose identifier is installed: the notes column says so
// and offers replace (the default) or a copy; the import does what it said.
TEST_F(BundleTest, AnInstalledDeviceIsReplacedOrCopiedAsItsRowSays)
{
    QTemporaryDir outside;
    const QString archive = outside.path() + "/bench.kxzip";
    {
        BundleInstallation a;
        DeviceProfile& bench = a.AddDevice(QStringLiteral("Bench GRBL"), QStringLiteral("BenchGuid1"));
        // The bundle says 600 and the installed device below says 400, so the width tells which
        // settings won after each import.
        bench.Width = 600;
        a.AddDevice(QStringLiteral("Shop"), QStringLiteral("ShopGuid02")).Width = 250;
        ZipActionModel model;
        BundleExporter exporter(model, false);
        exporter.RebuildLines();
        QString error;
        ASSERT_TRUE(exporter.Export(archive, error)) << error.toStdString();
    }
    struct Case
    {
        const char* what;
        int choice;           // -1: left as offered
        bool saves;           // the hook that saves the preferences first answers this
        QStringList names;    // the device list after the import
        float benchWidth;     // of the first device
        const char* failure;  // part of the reported failure, or empty
    };
    // The first case leaves the offered choice alone, which shows that replacing is the default.
    // The third asks for it explicitly but lets the saving hook fail, so the device must keep its
    // width of 400.
    const Case cases[] = {
        {"replace, as offered", -1, true, {"Bench GRBL"}, 600, ""},
        {"a copy", 1, true, {"Bench GRBL", "Bench GRBL (1)"}, 400, ""},
        {"replace, the preferences not saved", 0, false, {"Bench GRBL"}, 400, "could not be saved first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BundleInstallation b;
        DeviceProfile& installed = b.AddDevice(QStringLiteral("Bench GRBL"), QStringLiteral("BenchGuid1"));
        installed.Width = 400;
        installed.LastDevLibraryPath = QStringLiteral("/libs/own.ckx");
        // Remembered to prove later that a replacement fills the existing object. A new object in
        // its place would leave other pointers to the device dangling.
        DeviceProfile* const current = &installed;
        ZipActionModel model;
        BundleImporter importer(archive, model);
        int saves = 0;
        BundleImportHooks hooks;
        // The import calls this before it replaces a device. A false answer makes it leave that
        // device alone and report a failure.
        hooks.savePreferences = [&] {
            ++saves;
            return c.saves;
        };
        importer.SetHooks(hooks);
        ASSERT_TRUE(importer.LoadManifest()) << importer.LoadError().toStdString();
        BundleLine* bench = model.FindLine("filename", "BenchGuid1.kxdev");
        BundleLine* shop = model.FindLine("filename", "ShopGuid02.kxdev");
        ASSERT_TRUE(bench && shop);
        const QModelIndex notes = model.IndexOf(bench, 3);
        EXPECT_EQ(bench->Text("status").toStdString(), "merge");
        EXPECT_TRUE(bench->Flag("checked"));
        // The text joins what was found with what will happen: same identifier, different
        // settings, and the current choice.
        EXPECT_EQ(model.data(notes, Qt::DisplayRole).toString(), "Installed, changed: replace it");
        EXPECT_TRUE(model.data(notes, Qt::ToolTipRole).toString().contains("as \"Bench GRBL\", with other settings"));
        EXPECT_TRUE(model.flags(notes) & Qt::ItemIsEditable);
        EXPECT_FALSE(model.flags(model.IndexOf(shop, 3)) & Qt::ItemIsEditable) << "not installed: nothing to choose";
        // Values beyond 0 and 1 are turned down, so the choice cannot end up in a state the import
        // does not know.
        EXPECT_FALSE(model.setData(notes, 2, Qt::EditRole)) << "only the two choices";
        if (c.choice >= 0) {
            ASSERT_TRUE(model.setData(notes, c.choice, Qt::EditRole));
        }
        if (c.choice == 1) {
            EXPECT_EQ(model.data(notes, Qt::DisplayRole).toString(), "Installed, changed: add a copy");
        }
        // Leaves only the bench device to import, so that the expected names do not include
        // "Shop".
        model.SetChecked(shop, false);

        const QStringList failures = importer.ImportChecked();
        // An empty string in the table means success is expected; otherwise exactly one failure
        // must contain the given words.
        if (*c.failure) {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_TRUE(failures[0].contains(c.failure)) << failures[0].toStdString();
        } else {
            EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
        }
        QStringList names;
        for (const auto& d : b.Prefs().DeviceList)
            names << d->DisplayName;
        EXPECT_EQ(names, c.names);
        ASSERT_EQ(b.Prefs().DeviceList.front().get(), current) << "the installed device keeps its place";
        EXPECT_EQ(current->Width, c.benchWidth);
        EXPECT_EQ(current->GUID, "BenchGuid1");
        // The library link belongs to this installation and survives even when the other settings
        // are replaced.
        EXPECT_EQ(current->LastDevLibraryPath, "/libs/own.ckx") << "its library link stays";
        // Replacing saves the preferences once beforehand, also in the case where the save fails.
        // A copy overwrites nothing and does not ask for a save.
        EXPECT_EQ(saves, c.choice == 1 ? 0 : 1);
        if (c.names.size() == 2) {
            // The copy needs an identifier of its own, or two devices would answer to the same
            // one.
            EXPECT_NE(b.Prefs().DeviceList.back()->GUID, "BenchGuid1");
            EXPECT_EQ(b.Prefs().DeviceList.back()->Width, 600);
        }
    }

    // Replaced under a display name another device has: numbered like a copy.
    BundleInstallation b;
    // The names are crossed on purpose: the shop device here holds the name that the bundle's
    // bench device brings.
    b.AddDevice(QStringLiteral("Bench GRBL"), QStringLiteral("ShopGuid02"));
    b.AddDevice(QStringLiteral("Old name"), QStringLiteral("BenchGuid1"));
    ZipActionModel model;
    BundleImporter importer(archive, model);
    ASSERT_TRUE(importer.LoadManifest());
    EXPECT_TRUE(importer.ImportChecked().isEmpty());
    QStringList names;
    for (const auto& d : b.Prefs().DeviceList)
        names << d->DisplayName + "/" + d->GUID;
    // The bench device is replaced while the first entry is still called "Bench GRBL", so it gets
    // the number. The shop device then takes its own name from the bundle. Both keep their places
    // in the list.
    EXPECT_EQ(names, (QStringList{"Shop/ShopGuid02", "Bench GRBL (1)/BenchGuid1"}));
}

// Judged against program version 1.7.03. The last part does not make a bundle newer, so 1.7.99 is
// accepted without a warning, while 1.8.0 is accepted as newer. 1.6.0 still passes and 1.5.9 is
// refused. The version must have three numeric parts, so "1.7" and "1..7.03" fail.
TEST_F(BundleTest, VersionRule)
{
    const struct { const char* bundle; const char* version; Bundle::VersionCheck expected; } cases[] = {
        {"1.0", "1.6.0", Bundle::VersionCheck::Accepted},
        {"1.0", "1.7.99", Bundle::VersionCheck::Accepted},
        {"1.0", "1.8.0", Bundle::VersionCheck::AcceptedNewer},
        {"1.0", "2.0.0", Bundle::VersionCheck::AcceptedNewer},
        {"1.0", "1.5.9", Bundle::VersionCheck::Refused},
        {"1.0", "0.0.1", Bundle::VersionCheck::Refused},
        {"1.0", "1.7", Bundle::VersionCheck::Refused},
        {"1.0", "1..7.03", Bundle::VersionCheck::Refused},
        {"1.0", "a.b.c", Bundle::VersionCheck::Refused},
        {"1.1", "1.7.03", Bundle::VersionCheck::Refused},
    };
    for (const auto& c : cases) {
        QJsonObject v{{"Bundle", c.bundle}, {"Kestrelux", c.version}};
        EXPECT_EQ(Bundle::CheckVersion(v, "1.7.03"), c.expected) << c.bundle << " " << c.version;
    }
    // The bundle format must be the text "1.0". The number 1.0 is refused, even though the program
    // version matches.
    EXPECT_EQ(Bundle::CheckVersion(QJsonObject{{"Bundle", 1.0}, {"Kestrelux", "1.7.03"}}, "1.7.03"),
              Bundle::VersionCheck::Refused);
}

TEST_F(BundleTest, NewerBundleWarnsAndStillLists)
{
    BundleInstallation inst;
    QTemporaryDir dir;
    const QString path = dir.path() + "/newer.kxzip";
    {
        // The writer lives in its own block and is closed before the importer opens the same path.
        ZipWriter w(path);
        QJsonObject doc{{"KestreluxSoftware", QJsonObject{{"version", QJsonObject{{"Bundle", "1.0"}, {"Kestrelux", "1.8.0"}}},
                                                         {"manifest", QJsonArray{QJsonObject{{"action", "import-what"}, {"name", "X"}}}}}}};
        ASSERT_TRUE(w.AddData(Bundle::kManifestName, QJsonDocument(doc).toJson()));
        ASSERT_TRUE(w.Close());
    }
    ZipActionModel model;
    BundleImporter importer(path, model);
    // A newer version is a warning and not a refusal: the box is answered with its escape button
    // and the manifest still loads.
    EXPECT_TRUE(importer.LoadManifest());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Newer Bundle Format");
    EXPECT_EQ(boxes[0].text, "Warning: This bundle was created with a later version of the application.");
    // An unknown action is an unchecked "error" line under "Ungrouped".
    BundleLine* line = model.FindLine("name", "X");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Text("status"), "error");
    EXPECT_FALSE(line->Flag("checked"));
    // Lines from a manifest entry without a group are gathered under this heading instead of being
    // dropped.
    EXPECT_EQ(line->parent->Text("name"), "Ungrouped");
}

TEST_F(BundleTest, VendorImageRules)
{
    // Columns are the input size, banner or device picture, and the expected size, with 0 for a
    // refusal. The 400 by 300 banner grows to a height of 512, and 400 * 512 / 300 = 682.67
    // becomes 682. The 2000 by 500 banner shrinks to a width of 1024, and 500 * 1024 / 2000 = 256.
    // Device pictures come out square.
    const struct { int w, h; bool banner; int ew, eh; } cases[] = {
        {400, 300, true, 682, 512},   {256, 256, true, 512, 512},  {2000, 500, true, 1024, 256},
        {100, 300, true, 0, 0},       {600, 400, false, 400, 400}, {1000, 1000, false, 1000, 1000},
        {100, 300, false, 0, 0},      {1000, 700, false, 512, 512},
    };
    for (const auto& c : cases) {
        QImage in(c.w, c.h, QImage::Format_ARGB32);
        in.fill(Qt::red);
        QImage out;
        const bool ok = c.banner ? Bundle::FitBannerImage(in, out) : Bundle::FitDeviceImage(in, out);
        // An expected width of 0 marks a refused picture; its output is not looked at.
        EXPECT_EQ(ok, c.ew > 0) << c.w << "x" << c.h;
        if (ok) {
            EXPECT_EQ(out.size(), QSize(c.ew, c.eh)) << c.w << "x" << c.h;
        }
    }
    // Pictures beyond 4096 a side are refused before decoding.
    QImage big(5000, 10, QImage::Format_Mono);
    big.fill(0);
    QString why;
    EXPECT_TRUE(Bundle::ImageFromBase64Png(Bundle::ImageToBase64Png(big), &why).isNull());
    // The reason quotes the size that was found, so the user can see why the picture was turned
    // down.
    EXPECT_TRUE(why.contains("5000")) << why.toStdString();
}

TEST_F(BundleTest, VendorMarkupLinksOnlyWebAndMail)
{
    // A null href means that the text must appear without a link. A web address typed without a
    // scheme gets https in front, and the shown text leaves the scheme out.
    const struct { const char* typed; const char* href; const char* shown; } cases[] = {
        {"example.com/help", "https://example.com/help", "example.com/help"},
        {"http://example.com", "http://example.com", "example.com"},
        {"mailto:a@b.c", "mailto:a@b.c", "a@b.c"},
        {"file:///etc/passwd", nullptr, "/etc/passwd"},
        {"javascript:alert(1)", nullptr, "alert(1)"},
    };
    for (const auto& c : cases) {
        const QString row = VendorMarkup::LinkRow("WebSite", c.typed, "no website url");
        if (c.href) {
            EXPECT_TRUE(row.contains(QStringLiteral("<a href=\"%1\">%2</a>").arg(c.href, c.shown))) << row.toStdString();
        } else {
            EXPECT_FALSE(row.contains("<a ")) << row.toStdString();
        }
        // Checked for linked and refused addresses alike: what the vendor typed stays visible
        // without its scheme, even when it cannot be clicked.
        EXPECT_TRUE(row.contains(c.shown)) << row.toStdString();
    }
    const QString text = VendorMarkup::TextRow("About", "a < b & c\nnext", "no vendor about");
    // Escaping has to come before line breaks are turned into br tags, or the tags would be
    // escaped as well and shown as text.
    EXPECT_TRUE(text.contains("a &lt; b &amp; c<br/>next")) << text.toStdString();
    const QString doc = VendorMarkup::DescriptionTable(QJsonObject{{"vendor_name", "V"}});
    // No mail address was given, so the placeholder appears. Its angle brackets must be escaped,
    // or a browser would take it for a tag.
    EXPECT_TRUE(doc.contains("&lt;no email address&gt;"));
    EXPECT_TRUE(doc.contains("vertical-align: top"));
    EXPECT_TRUE(doc.endsWith("</table></body></html>"));
}

TEST_F(BundleTest, NamesFromABundleStayInsideTheirFolder)
{
    // A name with any path part is refused whole rather than cut down to its last part:
    // "../../x.ckx" gives an empty result and not "x.ckx". Dots inside a name are fine, while "."
    // and "..", drive prefixes, control characters and the empty name are not.
    const struct { const char* name; bool kept; } cases[] = {
        {"x.ckx", true},   {"my.lib.ckx", true}, {"../../x.ckx", false}, {"/tmp/x.ckx", false},
        {"C:\\x.ckx", false}, {"C:x.ckx", false}, {"a/b.ckx", false},   {"..", false},
        {".", false},      {"", false},          {"tab\there", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!Bundle::SafeFileName(QString::fromUtf8(c.name)).isEmpty(), c.kept) << c.name;
}

TEST_F(BundleTest, ZipMadeBundleWithHandWrittenManifestImports)
{
    BundleInstallation inst;
    QTemporaryDir dir;
    ASSERT_TRUE(BundleWriteFile(dir.path() + "/lib.ckx", LibraryXml("Hand made")));
    // Written by hand with few keys, so the import must cope with entries that lack what the
    // exporter would add.
    ASSERT_TRUE(BundleWriteFile(dir.path() + "/KestreluxSoftware.json", R"({"KestreluxSoftware": {
        "version": {"Bundle": "1.0", "Kestrelux": "1.6.0"},
        "manifest": [{"action": "import-cutlib", "group": "Material Libraries", "name": "Hand made",
                      "filename": "lib.ckx", "source": "lib.ckx", "size": 90}]}})"));
    int code = -1;
    QProcess zip;
    // Running inside the folder makes zip store bare member names, which must match the filename
    // given in the manifest.
    zip.setWorkingDirectory(dir.path());
    zip.start("zip", {"-9", "-q", "hand.kxzip", "lib.ckx", "KestreluxSoftware.json"});
    ASSERT_TRUE(zip.waitForFinished(-1));
    code = zip.exitCode();
    ASSERT_EQ(code, 0);
    ZipActionModel model;
    BundleImporter importer(dir.path() + "/hand.kxzip", model);
    ASSERT_TRUE(importer.LoadManifest()) << importer.LoadError().toStdString();
    // Version 1.6.0 is older but accepted, so no warning may come up.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(importer.ImportChecked().isEmpty());
    EXPECT_EQ(BundleFileBytes(inst.Documents("MaterialLibraries/lib.ckx")), LibraryXml("Hand made"));
    // The library is entered in the preferences as well; copying the file alone would not make it
    // show up in the program.
    EXPECT_EQ(inst.Prefs().MaterialLibraries, QStringList{inst.Documents("MaterialLibraries/lib.ckx")});
}

TEST_F(BundleTest, BadBundlesWriteNothingAndKeepTheUsersFiles)
{
    QTemporaryDir made;
    int code = -1;
    // The script writes the archives into this folder, so no broken files need to be kept with the
    // tests.
    const QString out = BundleRunTool("python3", {KX_TEST_DATA_DIR "/make_bad_bundles.py", made.path()}, &code);
    ASSERT_EQ(code, 0) << out.toStdString();

    // name, whether the manifest lists anything, statuses expected after import
    const struct { const char* file; bool lists; const char* expectError; } cases[] = {
        {"traversal.kxzip", true, "m0.ckx"},  {"corpath.kxzip", true, nullptr},
        {"liar.kxzip", true, "liar.ckx"},     {"bigsettings.kxzip", true, "settings.kxprefs"},
        {"bigmanifest.kxzip", false, nullptr}, {"notjson.kxzip", false, nullptr},
        {"notobject.kxzip", false, nullptr},  {"version0.kxzip", false, nullptr},
        {"version1.kxzip", false, nullptr},   {"version2.kxzip", false, nullptr},
        {"version3.kxzip", false, nullptr},   {"format11.kxzip", false, nullptr},
        {"hugepng.kxvendor", true, nullptr},  {"truncated.kxzip", false, nullptr},
        {"notzip.kxzip", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh installation for each case, so that what one archive does cannot hide or cause a
        // difference in the next.
        BundleInstallation inst;
        // Files of the user that a bad import might overwrite: one directly in the home folder,
        // one in the settings folder. Both are part of the listing taken below.
        ASSERT_TRUE(BundleWriteFile(inst.Home() + "/x.ckx", "mine"));
        ASSERT_TRUE(BundleWriteFile(inst.Settings() + "/hotkeys.json", R"({"a": "b"})"));
        const QMap<QString, QByteArray> before = BundleListing(inst.root.path());
        ZipActionModel model;
        BundleImporter importer(made.path() + "/" + c.file, model);
        const bool listed = importer.LoadManifest();
        EXPECT_EQ(listed, c.lists) << importer.LoadError().toStdString();
        if (!listed) {
            // A refusal has to name the archive and leave the model without rows, so the window
            // cannot offer lines from a bundle it rejected.
            EXPECT_TRUE(importer.LoadError().contains(c.file)) << importer.LoadError().toStdString();
            EXPECT_EQ(model.rowCount(), 0);
        }
        // Ticks lines that would start unticked, so the import tries as much as it can. It also
        // runs after a refused manifest, where it has to do nothing.
        importer.SelectAll();
        const QStringList failures = importer.ImportChecked();
        if (c.expectError) {
            BundleLine* line = model.FindLine("filename", c.expectError);
            ASSERT_TRUE(line);
            EXPECT_EQ(line->Text("status"), "error");
            EXPECT_FALSE(failures.isEmpty());
        }
        QMap<QString, QByteArray> after = BundleListing(inst.root.path());
        // The one file a bad bundle may add: the correction data of a device,
        // under CorFiles with its own name (never where the bundle said).
        for (auto it = after.begin(); it != after.end();) {
            if (it.key().startsWith("home/Documents/Kestrelux/CorFiles/evil."))
                it = after.erase(it);
            else
                ++it;
        }
        // Names and digests together: a new, missing or changed file anywhere below the root fails
        // the case.
        EXPECT_EQ(after, before);
    }
}

TEST_F(BundleTest, ExportFailureNamesTheMemberAndLeavesNoArchive)
{
    BundleInstallation inst;
    QTemporaryDir dir;
    const QString library = dir.path() + "/gone.ckx";
    ASSERT_TRUE(BundleWriteFile(library, LibraryXml("Gone")));
    inst.Prefs().MaterialLibraries = QStringList{library};
    ZipActionModel model;
    BundleExporter exporter(model, false);
    exporter.RebuildLines();
    // Removed after the lines were built, so the exporter still believes in the file and meets the
    // problem only while it is writing.
    QFile::remove(library);
    QString error;
    const QString target = dir.path() + "/out.kxzip";
    EXPECT_FALSE(exporter.Export(target, error));
    EXPECT_TRUE(error.contains("gone.ckx")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    // An existing archive keeps its bytes.
    ASSERT_TRUE(BundleWriteFile(target, "older"));
    // The same failure with a target already in place: the old archive may be replaced only after
    // the new one is complete.
    EXPECT_FALSE(exporter.Export(target, error));
    EXPECT_EQ(BundleFileBytes(target), QByteArray("older"));
}

TEST_F(BundleTest, ModelShowsStatusAndLinks)
{
    ZipActionModel model;
    auto entry = [](const QVariantMap& data) {
        auto line = std::make_unique<BundleLine>();
        line->data = data;
        return line;
    };
    // Groups appear in the order of their first use, so this one is row 0 and "Devices" is row 1.
    // The library starts unchecked, which decides the link state tested below.
    model.AddToGroup(entry({{"name", "lib"}, {"filename", "lib.ckx"}, {"checkable", true}, {"checked", false},
                            {"status", "merge"}, {"size", 1536}}), "Material Libraries");
    model.AddToGroup(entry({{"name", "dev"}, {"filename", "d.kxdev"}, {"link-filename", "lib.ckx"},
                            {"link-name", "Lib"}, {"checkable", true}, {"checked", true}, {"status", "merge"}}),
                     "Devices");
    model.AddToGroup(entry({{"name", "same"}, {"checkable", true}, {"checked", true}, {"status", "done"}}), "Devices");
    // Called once the lines are in place, because it matches devices with the libraries they link
    // to.
    model.InitLinkChecks();
    EXPECT_TRUE(model.hasChildren());
    const QModelIndex libs = model.index(0, 0);
    EXPECT_EQ(model.data(libs, Qt::DisplayRole).toString(), "Material Libraries");
    // A group row gives no check state, so the view draws no check box for it.
    EXPECT_FALSE(model.data(libs, Qt::CheckStateRole).isValid());
    const QModelIndex lib = model.index(0, 0, libs);
    // 1536 bytes are 1.5 units of 1024. The expected text comes from QLocale, so the test holds in
    // any language setting.
    EXPECT_EQ(model.data(model.index(0, 1, libs), Qt::DisplayRole).toString(),
              QLocale().formattedDataSize(1536, 2, QLocale::DataSizeTraditionalFormat));
    const QModelIndex devs = model.index(1, 0);
    const QModelIndex dev3 = model.index(0, 3, devs);
    EXPECT_EQ(model.data(dev3, Qt::DisplayRole).toString(), "Lib");
    // The link column shows the library's name but is disabled, because the library it refers to
    // is not going to be imported.
    EXPECT_FALSE(model.flags(dev3) & Qt::ItemIsEnabled);
    ASSERT_TRUE(model.setData(lib, Qt::Checked, Qt::CheckStateRole));
    // Checking a line does not reach its links by itself. This call looks for lines whose
    // link-filename equals the filename of the given line and passes the new check on to them.
    model.PropagateLinkCheck(model.LineOf(lib), "filename", "link-filename");
    EXPECT_TRUE(model.flags(dev3) & Qt::ItemIsEnabled);
    const QModelIndex done = model.index(1, 0, devs);
    // A line with status "done" cannot be ticked or unticked, even though it was added as
    // checkable.
    EXPECT_FALSE(model.flags(done) & Qt::ItemIsEnabled);
    EXPECT_EQ(model.data(model.index(1, 3, devs), Qt::DisplayRole).toString(), "already done");
    // A second line with the same id is dropped.
    EXPECT_TRUE(model.AddToGroup(entry({{"id", "data:x"}}), "G").isValid());
    // An invalid index tells the caller that the line was not added.
    EXPECT_FALSE(model.AddToGroup(entry({{"id", "data:x"}}), "G").isValid());
}

} // namespace
