// The scanning-offset table of the device settings: its ".kxso" files, the
// entry dialog, the inch warning and the transfer to a controller.
#include "capabilityprotocol.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/scanoffsetfile.h"
#include "devices/devicesettingsdialog.h"
#include "devices/reverseintervalitementry.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/modaldriver.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The dialog of a device with a table, its answers to boxes and file
// dialogs recorded.
struct OffsetsSession
{
    // Display units and the "never again" answer of the offset warning outlive a single dialog, so
    // both are reset here to keep the tests independent of their order. The device gets its table
    // before the dialog receives it, since the dialog shows what the profile holds.
    explicit OffsetsSession(const QVector<ScanOffsetEntry>& table = {})
    {
        state.preferences = MakeOwned<Preferences>();
        SetDisplayUnits(0);
        DeviceSettingsDialog::ResetLargeOffsetWarning();
        device.Name = QStringLiteral("GRBL");
        device.DisplayName = QStringLiteral("Bench");
        device.ConnectionType = kConnSerial;
        device.Width = 400;
        device.Height = 300;
        device.ReverseIntervals = table;
        protocol.caps = {"Console"};
        protocol.SetDeviceProfile(&device);
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + QStringLiteral(": ") + call.text;
            // Read when a box appears, so a test can set the answer after construction. The same
            // answer goes to every box of the session.
            return boxAnswer;
        });
        previousFiles = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            fileDialogs << request.caption;
            // An empty path acts as a cancelled file dialog.
            return chosen.isEmpty() ? QStringList() : QStringList{chosen};
        });
        dialog.SetDeviceProfile(&device);
        dialog.SetProtocol(&protocol);
        dialog.show();
    }
    // The responders capture `this` and must be gone before the members are. Units are reset for
    // tests that do not use this session.
    ~OffsetsSession()
    {
        SetMessageBoxResponder(previousBoxes);
        SetFileDialogResponder(previousFiles);
        SetDisplayUnits(0);
    }
    void Click(const char* name) { dialog.findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    QTreeWidget* Tree() { return dialog.findChild<QTreeWidget*>(QStringLiteral("twScanOffset")); }
    // Reads the dialog's own table and not the tree, in table order, so both sorting and replacing
    // show in the result.
    QStringList Speeds()
    {
        QStringList speeds;
        for (const ScanOffsetEntry& e : dialog.ScanOffsets())
            speeds << QString::number(double(e.Speed));
        return speeds;
    }
    // The fixed name matters: the import message quotes "in.kxso". EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    QString Write(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("in.kxso"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    AppState state;
    DeviceProfile device;
    CapabilityProtocol protocol;
    QTemporaryDir folder;
    QStringList boxes;
    int boxAnswer = 0;
    QStringList fileDialogs;
    QString chosen;
    MessageBoxResponder previousBoxes;
    FileDialogResponder previousFiles;
    // Declared last so that it is destroyed first, while the device and the protocol it points to
    // still exist.
    DeviceSettingsDialog dialog;
};

ScanOffsetEntry Entry(float speed, float shift, float start = 0)
{
    ScanOffsetEntry e;
    e.Speed = speed;
    e.LineShift = shift;
    e.StartAdjust = start;
    return e;
}

// KX_TEST_DATA_DIR is a string literal set by the build and is joined with the slash at compile
// time. A missing fixture fails here and gives an empty array.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

// The fixture was written by jq, not by us (see its .cmd file).
TEST(ScanOffsets, ExportMatchesFixture)
{
    // These fractions (0.25, 0.125, 0.5, 0.75, 1.5) are exact in binary, so no float rounding
    // shows up in the text that is compared byte for byte.
    OffsetsSession s({Entry(100, 0.25f, -0.125f), Entry(400, 0.5f, 0), Entry(1500, -0.75f, 1.5f)});
    s.chosen = s.folder.filePath("out.kxso");
    s.Click("pbExportOffsets");
    EXPECT_EQ(s.fileDialogs, QStringList{"Export Scanning Offsets"});
    QFile written(s.chosen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), Fixture("scanoffsets_export.kxso"));
    EXPECT_TRUE(s.boxes.isEmpty());
}

TEST(ScanOffsets, ExportEmptyOpensNoDialogAndAFailedWriteIsShown)
{
    {
        // The inner scope ends this session before the next one begins, so the responders are
        // restored in the right order.
        OffsetsSession s;
        s.Click("pbExportOffsets");
        EXPECT_TRUE(s.fileDialogs.isEmpty());
    }
    OffsetsSession s({Entry(100, 0.1f)});
    // The parent folders do not exist, so the file cannot be opened for writing.
    s.chosen = s.folder.filePath("no/such/folder/out.kxso");
    s.Click("pbExportOffsets");
    ASSERT_EQ(s.boxes.size(), 1);
    EXPECT_TRUE(s.boxes[0].startsWith("Export Scanning Offsets: Could not write")) << s.boxes[0].toStdString();
}

// A usable file leads to the overwrite question first, and a second box follows if entries were
// skipped. An unusable file shows its error alone, and the old table stays, even though the
// prepared answer is Yes.
TEST(ScanOffsets, ImportKeepsFileOrderOrSaysWhyNot)
{
    const QVector<ScanOffsetEntry> table = {Entry(50, 0.1f), Entry(200, 0.2f)};
    struct Case {
        const char* what;
        QByteArray file;
        int answer;            // to the overwrite question (0 Yes)
        QStringList speeds;    // the table afterwards
        QStringList boxTitles; // in order
        const char* messagePart;
    };
    const Case cases[] = {
        {"file order kept", R"({"ScanOffsets":[{"Speed":300,"LineShift":0.3},{"Speed":100,"LineShift":0.1,"StartAdjust":1}]})",
         0, {"300", "100"}, {"Import Scanning Offsets"}, "overwrite all existing"},
        {"overwrite refused", R"({"ScanOffsets":[{"Speed":300}]})", 1, {"50", "200"}, {"Import Scanning Offsets"},
         "overwrite"},
        {"bad entries skipped and counted",
         R"({"ScanOffsets":[{"Speed":"fast"},{"Speed":5000},7,{"Speed":80,"LineShift":31},{"Speed":90,"LineShift":-0.5}]})",
         0, {"90"}, {"Import Scanning Offsets", "Import Scanning Offsets"}, "4 entries of in.kxso could not be used"},
        {"not JSON", "ScanOffsets: 1,2,3", 0, {"50", "200"}, {"Import Scanning Offsets"}, "not a JSON document"},
        {"no list", R"({"Offsets":[]})", 0, {"50", "200"}, {"Import Scanning Offsets"}, "no \"ScanOffsets\" list"},
        {"only strings", R"({"ScanOffsets":[{"Speed":"1"},{"Speed":"2"}]})", 0, {"50", "200"},
         {"Import Scanning Offsets"}, "none of its 2 entries is usable"},
        {"too large", QByteArray(ScanOffsetFile::kMaxBytes + 10, ' '), 0, {"50", "200"}, {"Import Scanning Offsets"},
         "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OffsetsSession s(table);
        s.chosen = s.Write(c.file);
        s.boxAnswer = c.answer;
        s.Click("pbImportOffsets");
        EXPECT_EQ(s.Speeds(), c.speeds);
        QStringList titles;
        // Boxes are recorded as "title: text", so the part before the first colon is the title.
        for (const QString& box : s.boxes)
            titles << box.section(':', 0, 0);
        EXPECT_EQ(titles, c.boxTitles);
        EXPECT_TRUE(s.boxes.join('\n').contains(QLatin1String(c.messagePart))) << s.boxes.join('\n').toStdString();
        // The tree must follow the table in the refused cases too.
        EXPECT_EQ(s.Tree()->topLevelItemCount(), c.speeds.size());
    }
}

TEST(ScanOffsets, ImportCapsTheEntryCount)
{
    QByteArray file = R"({"ScanOffsets":[)";
    // The speeds run from 0 to 299 and equal their index, so the speed of the last kept entry
    // tells which entries were kept: the first kMaxEntries in file order. The rest count as
    // skipped.
    for (int i = 0; i < 300; ++i)
        file += (i ? "," : "") + QByteArray(R"({"Speed":)") + QByteArray::number(i) + "}";
    file += "]}";
    ScanOffsetFile::Result result;
    QString error;
    ASSERT_TRUE(ScanOffsetFile::Read(file, result, error));
    EXPECT_EQ(result.entries.size(), ScanOffsetFile::kMaxEntries);
    EXPECT_EQ(result.skipped, 300 - ScanOffsetFile::kMaxEntries);
    EXPECT_EQ(result.entries.last().Speed, float(ScanOffsetFile::kMaxEntries - 1));
}

// Shift over speed above 0.004 looks like millimetres typed into inch boxes.
TEST(ScanOffsets, InchWarningTable)
{
    struct Case {
        int units;
        float speed;
        float shift;
        int answer;     // 0 continue, 1 cancel, 2 never again
        bool asked;
        bool result;
    };
    // 0.2 / 40 = 0.005 lies above the limit and asks; 0.2 / 50 = 0.004 just reaches it and does
    // not. A shift of -0.2 gives a negative ratio and does not ask. Units 0 and 1 do not ask even
    // at 1.0 / 10 = 0.1.
    const Case cases[] = {
        {2, 40, 0.2f, 0, true, true},  {2, 40, 0.2f, 1, true, false}, {2, 50, 0.2f, 0, false, true},
        {3, 40, -0.2f, 0, false, true}, {0, 40, 0.2f, 0, false, true}, {1, 10, 1.0f, 0, false, true},
        {5, 40, 0.2f, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << " " << c.shift << " at " << c.speed);
        // A new session per case clears the warning's "never again" state. The units are set after
        // it because its constructor puts them back to 0.
        OffsetsSession s;
        SetDisplayUnits(c.units);
        s.boxAnswer = c.answer;
        EXPECT_EQ(s.dialog.ConfirmLargeOffset(Entry(c.speed, c.shift)), c.result);
        EXPECT_EQ(s.boxes.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(s.boxes[0].startsWith("Large offset entered: You have entered a large offset"));
        }
    }
    // "Don't show this again." holds for the rest of the run.
    OffsetsSession s;
    SetDisplayUnits(2);
    s.boxAnswer = 2;
    EXPECT_TRUE(s.dialog.ConfirmLargeOffset(Entry(40, 0.2f)));
    EXPECT_TRUE(s.dialog.ConfirmLargeOffset(Entry(40, 0.2f)));
    // Two large offsets but one box: the second call is accepted without asking.
    EXPECT_EQ(s.boxes.size(), 1);
}

TEST(ScanOffsets, AddSortsAndReplacesTheSameSpeedEditMovesTheRow)
{
    OffsetsSession s({Entry(100, 0.1f), Entry(300, 0.3f)});
    // Builds the action that fills in the entry dialog and presses its OK button. Each driver
    // below is created before the click that opens the dialog, so that it is ready to answer it.
    const auto enter = [](double speed, double shift) {
        return [speed, shift](ReverseIntervalItemEntry* d) {
            d->findChild<QDoubleSpinBox*>("sbSpeed")->setValue(speed);
            d->findChild<QDoubleSpinBox*>("sbLineShift")->setValue(shift);
            d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        };
    };
    {
        ModalDriver<ReverseIntervalItemEntry> driver(enter(200, 0.2));
        s.Click("pbAddOffset");
        EXPECT_TRUE(driver.Seen());
    }
    EXPECT_EQ(s.Speeds(), (QStringList{"100", "200", "300"}));
    {
        // Speed 300 is already in the table, so its entry is replaced and the count stays at
        // three.
        ModalDriver<ReverseIntervalItemEntry> driver(enter(300, 0.35));
        s.Click("pbAddOffset");
    }
    EXPECT_EQ(s.Speeds(), (QStringList{"100", "200", "300"}));
    EXPECT_FLOAT_EQ(s.dialog.ScanOffsets()[2].LineShift, 0.35f);
    EXPECT_EQ(s.Tree()->topLevelItem(2)->text(1), "0.350");

    // Editing the first row to 250 moves it between the others.
    {
        // The first row holds speed 100. With 250 in its place the table is sorted again, and the
        // edited entry ends up second.
        ModalDriver<ReverseIntervalItemEntry> driver(enter(250, 0.25));
        QTreeWidgetItem* first = s.Tree()->topLevelItem(0);
        // The signal is emitted directly, which spares the test from computing mouse positions.
        emit s.Tree()->itemDoubleClicked(first, 0);
        EXPECT_TRUE(driver.Seen());
    }
    EXPECT_EQ(s.Speeds(), (QStringList{"200", "250", "300"}));

    // Cancel changes nothing.
    {
        ModalDriver<ReverseIntervalItemEntry> driver([](ReverseIntervalItemEntry* d) { d->reject(); });
        s.Click("pbAddOffset");
    }
    EXPECT_EQ(s.Speeds(), (QStringList{"200", "250", "300"}));

    // Delete removes the selected rows; OK stores the table.
    s.Tree()->topLevelItem(0)->setSelected(true);
    // Rows 0 and 2 are not neighbours. Removing one must not shift the other's index onto the
    // entry 250 that has to stay.
    s.Tree()->topLevelItem(2)->setSelected(true);
    s.Click("pbDeleteOffset");
    EXPECT_EQ(s.Speeds(), QStringList{"250"});
    s.dialog.accept();
    ASSERT_EQ(s.device.ReverseIntervals.size(), 1);
    EXPECT_FLOAT_EQ(s.device.ReverseIntervals[0].Speed, 250.0f);
}

// A row in inch units finds its own entry, not one whose speed is equal
// only after a unit round trip.
TEST(ScanOffsets, RowsFindTheirEntryByPosition)
{
    // Near 100 neighbouring floats lie about 0.0000076 apart, so the second speed is stored as the
    // next float above 100. The two differ, but a conversion to inches and back can make them
    // equal.
    OffsetsSession s({Entry(100.0f, 0.1f), Entry(100.00001f, 0.2f)});
    SetDisplayUnits(3);
    // The rows were filled in the old units; the refresh builds them again in the new ones.
    s.dialog.RefreshScanOffsetTree();
    s.Tree()->topLevelItem(1)->setSelected(true);
    s.Click("pbDeleteOffset");
    ASSERT_EQ(s.dialog.ScanOffsets().size(), 1);
    // The second entry was selected, so the first, with shift 0.1, must be the one that is left.
    EXPECT_FLOAT_EQ(s.dialog.ScanOffsets()[0].LineShift, 0.1f);
}

TEST(ScanOffsets, ControllerReadAndWrite)
{
    OffsetsSession s({Entry(100, 0.1f)});
    // The protocol offers just "Console", so the button is hidden. Its click() still works below,
    // as a hidden button that is enabled can be clicked from code.
    EXPECT_FALSE(s.dialog.findChild<QPushButton*>("pbReadOffsets")->isVisibleTo(&s.dialog));
    // A successful read of an empty table counts as an answer: it clears the dialog's table and
    // unticks the checkbox.
    s.protocol.controllerOffsets = {};
    s.Click("pbReadOffsets");
    EXPECT_TRUE(s.dialog.ScanOffsets().isEmpty());
    EXPECT_FALSE(s.dialog.findChild<QCheckBox*>("cbEnableReverseInterval")->isChecked());

    s.protocol.controllerOffsets = {Entry(20, 0.05f), Entry(10, 0.02f)};
    s.Click("pbReadOffsets");
    // The controller's order is kept: 20 stays before 10, unlike after an entry added by hand.
    EXPECT_EQ(s.Speeds(), (QStringList{"20", "10"}));
    EXPECT_TRUE(s.dialog.findChild<QCheckBox*>("cbEnableReverseInterval")->isChecked());

    // The read now fails. The empty list set next to it would clear the table if the dialog used
    // it in spite of that.
    s.protocol.readAnswer = false;
    s.protocol.controllerOffsets = {};
    s.Click("pbReadOffsets");
    EXPECT_EQ(s.Speeds(), (QStringList{"20", "10"}));

    s.Click("pbWriteOffsets");
    // Nothing was shown since the session began, so neither the reads nor the successful write
    // opened a box.
    EXPECT_TRUE(s.boxes.isEmpty());
    s.protocol.writeAnswer = false;
    s.Click("pbWriteOffsets");
    EXPECT_EQ(s.boxes, QStringList{"Write: Writing the scanning offsets to the controller failed"});
    // Both writes reached the protocol, the failed one as well.
    EXPECT_EQ(s.protocol.calls.filter("WriteScanOffsets 2").size(), 2);
}
