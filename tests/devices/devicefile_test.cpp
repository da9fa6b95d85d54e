// Device profile files: export from the device list dialog, import into the
// stored list, the question about imported G-code, and files that are not
// device profiles. Exported files are read back with jq.
#include "devicestestsupport.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "devices/devicesdialog.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "ui_devicesdialog.h"

namespace devicefile_test {

// A complete device entry as it stands in a file. Tests vary the name and the identifier, since
// those are what an import has to keep apart.
QJsonObject Grbl(const QString& name, const QString& guid)
{
    return QJsonObject{{"Name", "GRBL"},   {"ProfilePath", "GRBL"}, {"Type", "Serial"}, {"DisplayName", name},
                       {"GUID", guid},     {"Width", 400},          {"Height", 300},    {"MirrorX", false},
                       {"MirrorY", false}, {"HomeOnStartup", true}};
}

// Reads the preferences, not the dialog, so it shows what an import really stored.
QStringList StoredNames(const DevicesRecord& record)
{
    QStringList names;
    for (const auto& d : record.state.preferences->DeviceList)
        names << d->DisplayName;
    return names;
}

// The whole stored list as text. Comparing it before and after a failed import catches a change in
// any written field, not just in the number of devices.
QByteArray StoredJson(const DevicesRecord& record)
{
    return QJsonDocument(Preferences::WriteDeviceList(record.state.preferences->DeviceList)).toJson();
}

// Answers every file dialog with `path` and every box with `button`,
// recording what was asked; restores the real ones when it goes.
struct Answers
{
    // Installs both responders and keeps the earlier ones. They hold a pointer to this object, so
    // it must stay where it is until the destructor has taken them out.
    explicit Answers(QString path_, int button_ = 0) : path(std::move(path_)), button(button_)
    {
        // An empty path returns no file at all, which is how a cancelled file dialog looks to the
        // caller.
        previousFiles = SetFileDialogResponder([this](const FileDialogRequest& r, int&) {
            requests << r;
            return path.isEmpty() ? QStringList() : QStringList{path};
        });
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            // The call is recorded before onBox runs, so the hook can already look at the box
            // being answered.
            boxes << call;
            if (onBox)
                onBox();
            return button;
        });
    }
    // Putting the earlier responders back lets these objects be used one after another in a test,
    // each with its own path.
    ~Answers()
    {
        SetFileDialogResponder(previousFiles);
        SetMessageBoxResponder(previousBoxes);
    }
    QString path;
    int button;
    QList<FileDialogRequest> requests;
    QList<MessageBoxCall> boxes;
    std::function<void()> onBox; // called as each box is answered
    FileDialogResponder previousFiles;
    MessageBoxResponder previousBoxes;
};

// Runs a filter over a file with a separate JSON reader, so an export is not checked by the code
// that wrote it. Raw output leaves strings unquoted, and trimming removes the final line break. A
// failed run is reported and gives an empty string.
QString Jq(const QString& filter, const QString& path)
{
    QProcess jq;
    jq.start("jq", {"-r", filter, path});
    if (!jq.waitForFinished(60000) || jq.exitCode() != 0) {
        ADD_FAILURE() << "jq failed: " << jq.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
}

// True only when all bytes were taken. The file is closed as the function returns, so the dialog
// can read it right after.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Wraps the entries in the top-level object that an import expects.
QByteArray FileOf(const QJsonArray& devices)
{
    return QJsonDocument(QJsonObject{{"DeviceList", devices}}).toJson();
}

} // namespace devicefile_test

using namespace devicefile_test;

TEST(DeviceFile, ExportThenImportAddsNumberedCopies)
{
    QTemporaryDir dir;
    DevicesRecord record;
    record.Add(Grbl("Bench", "Guid000001"));
    DevicesDialog dialog;
    ASSERT_EQ(dialog.Form()->lvDevices->count(), 1);

    {
        // First round: the file dialog is cancelled. The request itself is checked here, and
        // nothing may be written.
        Answers cancel{QString()};
        dialog.Form()->lvDevices->item(0)->setSelected(true);
        dialog.Form()->pbExport->click();
        ASSERT_EQ(cancel.requests.size(), 1);
        EXPECT_EQ(cancel.requests[0].caption, "Save Device Profile");
        EXPECT_EQ(cancel.requests[0].filters, QStringList{"Device Profile (*.kxdev)"});
        EXPECT_EQ(cancel.requests[0].defaultExtension, "kxdev");
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
    {
        // Typed without a suffix.
        Answers save{dir.filePath("Bench")};
        // The row selected in the first round is still selected, so the button exports the same
        // device.
        dialog.Form()->pbExport->click();
        EXPECT_TRUE(save.boxes.isEmpty());
    }
    const QString file = dir.filePath("Bench.kxdev");
    ASSERT_TRUE(QFile::exists(file));
    // The list is the only top-level key; other preferences must not travel with a device.
    EXPECT_EQ(Jq("keys|join(\",\")", file), "DeviceList");
    EXPECT_EQ(Jq(".DeviceList|length", file), "1");
    EXPECT_EQ(Jq(".DeviceList[0].DisplayName + \"|\" + .DeviceList[0].GUID", file), "Bench|Guid000001");

    // The same file is taken in twice. Name and identifier clash both times, so the first copy
    // becomes "Bench (1)" and the second "Bench (2)".
    for (int n = 1; n <= 2; ++n) {
        Answers open{file};
        dialog.Form()->pbImport->click();
        ASSERT_EQ(open.requests.size(), 1);
        EXPECT_EQ(open.requests[0].caption, "Load Device Profile");
        // The text after the check is evaluated only when the check fails, so reading the first
        // box is fine while the list is empty.
        EXPECT_TRUE(open.boxes.isEmpty()) << open.boxes[0].text.toStdString();
    }
    EXPECT_EQ(StoredNames(record), (QStringList{"Bench", "Bench (1)", "Bench (2)"}));
    const auto& list = record.state.preferences->DeviceList;
    // A copy must not share the identifier of its source, or the two could not be told apart
    // later.
    EXPECT_NE(list[1]->GUID, list[0]->GUID);
    EXPECT_NE(list[2]->GUID, list[1]->GUID);
    EXPECT_EQ(list[1]->GUID.size(), 10);
    // The dialog shows the stored list.
    EXPECT_EQ(dialog.Form()->lvDevices->count(), 3);
}

TEST(DeviceFile, ImportAddsEveryDeviceInFileOrder)
{
    QTemporaryDir dir;
    DevicesRecord record;
    record.Add(Grbl("Bench", "Guid000001"));
    const QString file = dir.filePath("three.kxdev");
    // The names are deliberately unsorted, and only "Bench" clashes with the stored device.
    ASSERT_TRUE(WriteFile(file, FileOf({Grbl("C", "Guid00000C"), Grbl("A", "Guid00000A"), Grbl("Bench", "Guid000001")})));
    DevicesDialog dialog;
    Answers open{file};
    dialog.Form()->pbImport->click();
    EXPECT_TRUE(open.boxes.isEmpty());
    // C stays before A, so the file order is kept, and just the clashing name gets a number.
    EXPECT_EQ(StoredNames(record), (QStringList{"Bench", "C", "A", "Bench (1)"}));
    EXPECT_EQ(dialog.Devices().size(), 4u);
}

TEST(DeviceFile, ImportAsksAboutGCode)
{
    QTemporaryDir dir;
    QJsonObject carrying = Grbl("Shop", "Guid00000S");
    // Three entries carry G-code and one is empty. The start code holds markup characters to test
    // escaping, and the empty EndGCode must not be mentioned in the question.
    carrying["Settings"] = QJsonObject{{"StartGCode", "M3 S1000 <b>on</b>"}, {"Macro0_Content", "$c"},
                                       {"MacroG_Content", "M17"}, {"EndGCode", ""}};
    const QString file = dir.filePath("shop.kxdev");
    ASSERT_TRUE(WriteFile(file, FileOf({carrying, Grbl("Plain", "Guid00000P")})));

    struct Case
    {
        int button; // 0 Yes, 1 No
        bool kept;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.button);
        // A new record for each answer, so the devices imported in the first round do not raise
        // the counts of the second.
        DevicesRecord record;
        // A device already in the list keeps its own start G-code either way.
        DeviceProfile* own = record.Add(Grbl("Bench", "Guid000001"));
        own->SetString("StartGCode", "G21");
        DevicesDialog dialog;
        Answers open{file, c.button};
        // Stays at -1 if no question is asked, which cannot be mistaken for a row count.
        int rowsWhenAsked = -1;
        open.onBox = [&] { rowsWhenAsked = dialog.Form()->lvDevices->count(); };
        dialog.Form()->pbImport->click();
        // One question covers the whole file, not one for each setting or device.
        ASSERT_EQ(open.boxes.size(), 1);
        // The list already shows the imported devices behind the question.
        EXPECT_EQ(rowsWhenAsked, 3);
        const MessageBoxCall& box = open.boxes[0];
        EXPECT_EQ(box.buttons.size(), 2);
        // The file's text is shown as text, never as markup.
        EXPECT_TRUE(box.text.contains("M3 S1000 &lt;b&gt;on&lt;/b&gt;")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("MacroG_Content"));
        EXPECT_FALSE(box.text.contains("EndGCode"));
        ASSERT_EQ(StoredNames(record), (QStringList{"Bench", "Shop", "Plain"}));
        const auto& list = record.state.preferences->DeviceList;
        QString text;
        // Yes keeps all three texts and No drops all three; the device itself is added either way.
        EXPECT_EQ(list[1]->GetString("StartGCode", text), c.kept);
        EXPECT_EQ(list[1]->GetString("Macro0_Content", text), c.kept);
        EXPECT_EQ(list[1]->GetString("MacroG_Content", text), c.kept);
        ASSERT_TRUE(list[0]->GetString("StartGCode", text));
        EXPECT_EQ(text, "G21");
        // The dialog shows what was stored.
        EXPECT_EQ(dialog.Devices()[1]->Settings.contains("StartGCode"), c.kept);
    }
}

TEST(DeviceFile, BadFilesAddNothingAndSaySo)
{
    QTemporaryDir dir;
    // 1100 pixels wide is over the limit of 1024. The small height keeps the picture small and
    // shows that one side too long is enough.
    QImage big(1100, 8, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    QByteArray png;
    // The picture is encoded in memory and stored as Base64 text, the form in which a device file
    // carries its icon.
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    big.save(&pngBuffer, "PNG");
    QJsonObject withIcon = Grbl("Iconic", "Guid00000I");
    withIcon["Settings"] = QJsonObject{{"DeviceIcon", QString::fromLatin1(png.toBase64())}};
    // Ten times the limit of 1000. The entries are valid in themselves, so only their number can
    // be the reason for refusal.
    QJsonArray many;
    for (int i = 0; i < 10000; ++i)
        many.append(Grbl(QString::number(i), QString()));

    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason; // in the message after the file name ("" none)
    };
    // Entries are counted from one in the messages. Where a good device comes before a bad one,
    // the good one must not be added either: a file is taken whole or not at all.
    const Case cases[] = {
        {"empty", "", ""},
        {"not JSON", "DeviceList: yes", "illegal value"},
        {"no list", R"({"Devices": []})", "it has no \"DeviceList\""},
        {"list not an array", R"({"DeviceList": {"Name": "GRBL"}})", "\"DeviceList\" is not a list"},
        {"an empty list", R"({"DeviceList": []})", ""},
        {"an entry of the wrong type", FileOf({Grbl("Good", "Guid00000G"), 7}), "entry 2 is not a device"},
        {"a huge icon", FileOf({Grbl("Good", "Guid00000G"), withIcon}), "entry 2: its icon is larger than 1024 x 1024"},
        {"10,000 entries", FileOf(many), "it lists 10000 devices; at most 1000 are read"},
        {"a top-level array", "[1, 2]", "it has no \"DeviceList\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicesRecord record;
        record.Add(Grbl("Bench", "Guid000001"));
        // Taken before the dialog exists, so a change made by opening it would show up as well.
        const QByteArray before = StoredJson(record);
        const QString file = dir.filePath("bad.kxdev");
        ASSERT_TRUE(WriteFile(file, c.bytes));
        DevicesDialog dialog;
        Answers open{file};
        dialog.Form()->pbImport->click();
        ASSERT_EQ(open.boxes.size(), 1);
        const QString text = open.boxes[0].text;
        EXPECT_TRUE(text.startsWith("No devices were found in " + file)) << text.toStdString();
        // An empty reason is contained in every text, so for those cases only the opening of the
        // message is checked.
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_EQ(StoredJson(record), before);
        EXPECT_EQ(dialog.Devices().size(), 1u);
    }

    // A file that is not there.
    DevicesRecord record;
    DevicesDialog dialog;
    Answers open{dir.filePath("missing.kxdev")};
    dialog.Form()->pbImport->click();
    ASSERT_EQ(open.boxes.size(), 1);
    // A missing file gets the same opening as an unreadable one and leaves the list empty.
    EXPECT_TRUE(open.boxes[0].text.startsWith("No devices were found in " + dir.filePath("missing.kxdev")));
    EXPECT_TRUE(record.state.preferences->DeviceList.empty());
}

TEST(DeviceFile, FailedExportIsShownAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    DevicesRecord record;
    record.Add(Grbl("Bench", "Guid000001"));
    DevicesDialog dialog;
    dialog.Form()->lvDevices->item(0)->setSelected(true);

    // The parent folders do not exist, so the file cannot be created.
    const QString missingFolder = dir.filePath("no/such/folder/Bench.kxdev");
    Answers save{missingFolder};
    dialog.Form()->pbExport->click();
    ASSERT_EQ(save.boxes.size(), 1);
    EXPECT_TRUE(save.boxes[0].text.startsWith("Unable to write " + missingFolder + ": ")) << save.boxes[0].text.toStdString();
    // The message must be longer than its fixed part, so a cause follows the colon. Its wording
    // depends on the system and is not compared.
    EXPECT_GT(save.boxes[0].text.size(), QString("Unable to write " + missingFolder + ": ").size());

    // A folder in the file's place cannot be replaced; nothing under it is lost.
    const QString folderInTheWay = dir.filePath("taken.kxdev");
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.kxdev"));
    // A file inside makes the loss visible if the export were to remove the folder to make room.
    ASSERT_TRUE(WriteFile(folderInTheWay + "/keep.txt", "kept"));
    QString error;
    // Calls the writer directly, without the file dialog, and reads the message from its last
    // argument.
    EXPECT_FALSE(DevicesDialog::WriteDeviceFile(*record.state.preferences->DeviceList[0], folderInTheWay, error));
    EXPECT_TRUE(error.startsWith("Unable to write " + folderInTheWay)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(folderInTheWay + "/keep.txt"));
}
