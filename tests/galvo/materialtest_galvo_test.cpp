/*
 * Checks the galvo material test dialog: the grid it builds, its labels and summary, its presets
 * and its run buttons. A MaterialRig supplies the application state and the three settings the
 * dialog works on; a test then gives the dialog a fake galvo, a recorded gantry or no protocol,
 * fills the form through its widgets, and reads back shapes, settings, files or recorded calls.
 * Editors, message boxes, file choosers and job output are replaced by hooks, so no dialog has to
 * be answered by hand. Display units and the copies list are shared by the whole program and must
 * be put back after use.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/sublayer.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/preferencevalues.h"
#include "galvo/materialtest_galvo.h"
#include "galvo/materialtestgalvo.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "galvotestsupport.h"
#include "layers/cutsettingeditbase.h"
#include "layers/cutsettingeditgalvo.h"
#include "services/preferences.h"
#include "support/fakegalvoprotocol.h"
#include "support/recordingprotocol.h"
#include "ui_materialtest_galvo.h"
#include "undo/undolist.h"

namespace {

// The application record, the three materials and a private preset folder.
struct MaterialRig {
    AppState state;
    CutSetting cell, text, border;
    QTemporaryDir folder;

    MaterialRig()
    {
        // The preferences are made first, since the tests and the dialog reach them through this
        // state.
        state.preferences = MakeOwned<Preferences>();
        // Distinct values, so that a summary or a copied cell shows which field it came from: the
        // frequency of 30000 appears as 30.0 KHz, the pulse of 120 as 120.00 ns.
        cell.GetSubLayer().speed = 250;
        cell.GetSubLayer().maxPower = 40;
        cell.GetSubLayer().numPasses = 2;
        cell.GetSubLayer().frequency = 30000;
        cell.GetSubLayer().QPulseWidth = 120;
        // The list holds plain pointers to the members of this rig, in the order cell, text,
        // border. A rig must therefore outlive the dialogs that use it.
        MaterialTestGalvo::Copies() = {&cell, &text, &border};
    }
    // Empties the shared list while the three settings still exist; otherwise the next test would
    // find pointers to destroyed objects.
    ~MaterialRig() { MaterialTestGalvo::ClearCopies(); }
    // The file does not exist until a test writes it, so a dialog given this path starts without
    // user presets. The folder and its content go away with the rig.
    QString UserFile() const { return folder.filePath(QStringLiteral("material_test_presets.kxmt")); }
};

// Looks the parameter up by id, not by position, because the items offered differ by machine. An
// id that is not offered gives -1, which leaves the box without a selection.
void ChooseParam(QComboBox* box, int id) { box->setCurrentIndex(box->findData(id)); }

// One line a child: type, position (3 decimals), layer index and priority,
// and a label's text.
QStringList GridDump(GroupShape* grid)
{
    QStringList lines;
    for (Shape* s = grid->FirstChild(); s; s = s->Next()) {
        QString line = QStringLiteral("%1 %2 %3").arg(s->GetType()).arg(double(s->transform.dx), 0, 'f', 3).arg(
            double(s->transform.dy), 0, 'f', 3);
        // A shape without a layer gets no L and P part, and a setting that belongs to no layer
        // entry is written as L-1, so both states stay visible in the dump.
        if (s->layer)
            line += QStringLiteral(" L%1 P%2").arg(s->layer->GetLayerEntry() ? s->layer->GetLayerEntry()->index : -1)
                        .arg(s->layer->priority);
        if (s->GetType() == ShapeType::Text)
            line += QStringLiteral(" \"%1\"").arg(static_cast<TextShape*>(s)->text);
        lines << line;
    }
    // The children come first and the group's own position last, so a grid that moves as a whole
    // can be told from cells that move within it.
    lines << QStringLiteral("grid %1 %2").arg(double(grid->transform.dx), 0, 'f', 3).arg(double(grid->transform.dy), 0, 'f', 3);
    return lines;
}

} // namespace

// Golden dumps of small grids: three parameter pairs, each plain and with X
// mirrored. KX_UPDATE_GOLDEN=1 writes them anew into tests/galvo/data.
TEST(GalvoMaterialTest, GridGolden)
{
    struct Case {
        const char* name;
        // The row parameter goes to the Y box and the column parameter to the X box. Both also
        // index the descriptor table, as ids and table positions are the same.
        int rowParam, colParam;
        bool mirrorX;
    };
    const Case cases[] = {{"speed_power", 0, 1, false}, {"speed_power_mirrored", 0, 1, true},
                          {"passes_frequency", 3, 4, false}, {"passes_frequency_mirrored", 3, 4, true},
                          {"interval_qpulse", 2, 5, false}, {"interval_qpulse_mirrored", 2, 5, true}};
    for (const Case& c : cases) {
        MaterialRig rig;
        rig.state.preferences.Values()->MirrorX = c.mirrorX;
        FakeGalvoProtocol galvo;
        MaterialTest_Galvo dialog;
        dialog.SetProtocol(&galvo);
        auto* ui = dialog.Form();
        ChooseParam(ui->cbYParam, c.rowParam);
        ChooseParam(ui->cbXParam, c.colParam);
        const MaterialTestParamTable table = MaterialTest_Galvo::Descriptors(true);
        // Minimum and maximum are set up here from the descriptor of the chosen parameter, so the
        // dump does not depend on what the form held before.
        dialog.SetupParamRange(table[size_t(c.rowParam)], ui->sbYMin, ui->sbYMax);
        dialog.SetupParamRange(table[size_t(c.colParam)], ui->sbXMin, ui->sbXMax);
        ui->sbYCount->setValue(3);
        ui->sbXCount->setValue(2);
        ui->leTitle->setText(QStringLiteral("Steel"));
        dialog.BuildTestGrid();
        ASSERT_NE(dialog.TestGrid(), nullptr);
        const QString text = GridDump(dialog.TestGrid()).join(QLatin1Char('\n')) + QLatin1Char('\n') +
                             ui->lblOutputSize->text() + QLatin1Char('\n');
        const QString path = QStringLiteral(KX_TEST_DATA_DIR "/materialtest_%1.txt").arg(QLatin1String(c.name));
        // Writing comes before reading the same path, so a run that updates the files passes its
        // own comparison; the new files have to be looked at by hand.
        if (qEnvironmentVariableIsSet("KX_UPDATE_GOLDEN")) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
        QFile golden(path);
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(text, QString::fromUtf8(golden.readAll())) << c.name;
        // Cells, one label setting, one border setting.
        EXPECT_EQ(dialog.GeneratedSettings().size(), 3u * 2u + 2u);
    }
}

TEST(GalvoMaterialTest, CellsCarryTheirValuesInReverseOrderOnSpeed)
{
    MaterialRig rig;
    FakeGalvoProtocol galvo;
    MaterialTest_Galvo dialog;
    dialog.SetProtocol(&galvo);
    auto* ui = dialog.Form();
    // Speed runs over three rows from 100 to 300, power over two columns from 10 to 50. The first
    // two settings are the row with speed 300, with power 10 and 50, and the sixth is the last
    // cell of the row with speed 100.
    ChooseParam(ui->cbYParam, MaterialTest_Galvo::Speed);
    ChooseParam(ui->cbXParam, MaterialTest_Galvo::Power);
    ui->sbYCount->setValue(3);
    ui->sbXCount->setValue(2);
    ui->sbYMin->setValue(100);
    ui->sbYMax->setValue(300);
    ui->sbXMin->setValue(10);
    ui->sbXMax->setValue(50);
    dialog.BuildTestGrid();
    const auto& s = dialog.GeneratedSettings();
    // The last row (highest speed) first; power left to right.
    EXPECT_FLOAT_EQ(s[0]->GetSubLayer().speed, 300);
    EXPECT_FLOAT_EQ(s[0]->GetSubLayer().maxPower, 10);
    EXPECT_FLOAT_EQ(s[1]->GetSubLayer().maxPower, 50);
    // The second minimum power follows the cell's power as well, instead of keeping the material's
    // value.
    EXPECT_FLOAT_EQ(s[1]->GetSubLayer().minPower2, 50);
    EXPECT_FLOAT_EQ(s[5]->GetSubLayer().speed, 100);
    // The priority equals the position in the list, for the label and border settings at the end
    // too.
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i]->priority, int(i));
    // The cells keep the material's other values; the material is untouched.
    EXPECT_EQ(s[0]->GetSubLayer().numPasses, 2);
    // The cells are built from copies: the material keeps its 250, although no cell uses that
    // speed.
    EXPECT_FLOAT_EQ(rig.cell.GetSubLayer().speed, 250);
}

TEST(GalvoMaterialTest, LabelDecimalsAndSummary)
{
    // Passes 1..5 spans less than 10: one decimal; 1..20 none.
    struct Decimals {
        double lo, hi;
        const char* first;
    };
    // The span decides, not the values: 5 - 1 is 4 and gives "1.0", while 20 - 1 is 19 and gives
    // "1".
    for (const Decimals& d : {Decimals{1, 5, "1.0"}, Decimals{1, 20, "1"}}) {
        MaterialRig rig;
        MaterialTest_Galvo dialog;
        auto* ui = dialog.Form();
        ChooseParam(ui->cbXParam, MaterialTest_Galvo::Passes);
        ChooseParam(ui->cbYParam, MaterialTest_Galvo::Power);
        ui->sbXMin->setValue(d.lo);
        ui->sbXMax->setValue(d.hi);
        // Two columns and one row are enough, as the first column is labelled with the minimum
        // that is checked.
        ui->sbXCount->setValue(2);
        ui->sbYCount->setValue(1);
        dialog.BuildTestGrid();
        QStringList texts;
        for (Shape* s = dialog.TestGrid()->FirstChild(); s; s = s->Next())
            if (s->GetType() == ShapeType::Text)
                texts << static_cast<TextShape*>(s)->text;
        // The list is searched for a whole entry, so "1" is not satisfied by a label that reads
        // "1.0".
        EXPECT_TRUE(texts.contains(QLatin1String(d.first))) << texts.join(QLatin1Char('|')).toStdString();
    }

    // The summary names what is on neither axis; a UV source has no power.
    struct Summary {
        int laser;
        int rowParam, colParam;
        const char* text;
    };
    // With speed and passes on the axes, power, frequency and pulse are left for the text. On the
    // UV source power drops out, and the remaining two fit on one line. With power and frequency
    // on the axes, speed, passes and pulse remain.
    const Summary cases[] = {
        {Protocol_Galvo::kLaserFiber, 0, 3,
         "Power:  40.0 %  Frequency:  30.0 KHz\nQ-Pulse:  120.00 ns"},
        {Protocol_Galvo::kLaserUV, 0, 3, "Frequency:  30.0 KHz  Q-Pulse:  120.00 ns"},
        {Protocol_Galvo::kLaserFiber, 1, 4, "Speed:  250 mm/s  Passes:  2\nQ-Pulse:  120.00 ns"},
    };
    for (const Summary& c : cases) {
        MaterialRig rig;
        FakeGalvoProtocol galvo;
        // The laser type is set before SetProtocol, so the dialog meets the right source from the
        // start.
        galvo.laserType = c.laser;
        MaterialTest_Galvo dialog;
        dialog.SetProtocol(&galvo);
        ChooseParam(dialog.Form()->cbYParam, c.rowParam);
        ChooseParam(dialog.Form()->cbXParam, c.colParam);
        dialog.BuildTestGrid();
        QStringList texts;
        for (Shape* s = dialog.TestGrid()->FirstChild(); s; s = s->Next())
            if (s->GetType() == ShapeType::Text)
                texts << static_cast<TextShape*>(s)->text;
        // No title: the summary is the first child.
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), QLatin1String(c.text)) << c.laser << " " << c.rowParam;
    }
}

TEST(GalvoMaterialTest, PresetListAndBadPresetsAreSkipped)
{
    MaterialRig rig;
    QFile file(rig.UserFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One sound preset and five that must be refused: a count given as text, a count of 400, a
    // negative size, a material that is a number, and an entry that is no object. These five match
    // the five log lines counted below.
    file.write(R"({
        "Good": {"XCount": 5, "XParam": 1, "YCount": 4, "YParam": 0, "XSize": 3, "YSize": 3},
        "Text count": {"XCount": "5"},
        "Huge": {"YCount": 400},
        "Negative": {"XSize": -2},
        "Bad material": {"MaterialCut": 3},
        "Not an object": 7
    })");
    file.close();
    // The capture has to exist before the list is read, since the messages about skipped presets
    // are logged during that call.
    GalvoLogCapture log;
    MaterialTest_Galvo dialog;
    dialog.SetUserPresetPath(rig.UserFile());
    dialog.UpdatePresetList();
    QComboBox* box = dialog.Form()->cmbPreset;
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    EXPECT_EQ(entries, (QStringList{"", "-----Built-In Presets-----", "CO2 - Cut test", "CO2 - Engrave test",
                                    "Diode - Cut test", "Diode - Engrave test", "-------User Presets-------", "Good"}));
    // The data tells the kinds of entry apart: false on a heading, true on a built-in preset, and
    // the preset's name on a user preset. Other code can so find a user preset by name without
    // confusing it with a heading.
    EXPECT_EQ(box->itemData(1), QVariant(false));
    EXPECT_EQ(box->itemData(2), QVariant(true));
    EXPECT_EQ(box->itemData(7), QVariant(QStringLiteral("Good")));
    EXPECT_EQ(log.Count(QStringLiteral("skipped")), 5);

    // Not JSON, or not an object: no user presets, the dialog works on.
    for (const QByteArray& bytes : {QByteArray("{not json"), QByteArray("[1, 2]")}) {
        QFile broken(rig.UserFile());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(bytes);
        broken.close();
        dialog.UpdatePresetList();
        EXPECT_EQ(box->count(), 7) << bytes.constData();
        EXPECT_TRUE(dialog.UserPresets().isEmpty());
    }
}

TEST(GalvoMaterialTest, PresetsSaveIdsAndApplyClamped)
{
    MaterialRig rig;
    MaterialTest_Galvo dialog;
    dialog.SetUserPresetPath(rig.UserFile());
    auto* ui = dialog.Form();
    ChooseParam(ui->cbXParam, MaterialTest_Galvo::Frequency);
    ChooseParam(ui->cbYParam, MaterialTest_Galvo::Passes);
    const QJsonObject saved = dialog.CurrentPreset();
    EXPECT_EQ(saved.value(QStringLiteral("XParamId")).toInt(), int(MaterialTest_Galvo::Frequency));
    EXPECT_EQ(saved.value(QStringLiteral("YParamId")).toInt(), int(MaterialTest_Galvo::Passes));
    dialog.UserPresets().insert(QStringLiteral("Mine"), saved);
    QString error;
    ASSERT_TRUE(dialog.SaveUserPresets(&error)) << error.toStdString();
    // Read back from the disk and not from the dialog, which shows that the id reaches the file.
    QFile written(rig.UserFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject back = QJsonDocument::fromJson(written.readAll()).object().value(QStringLiteral("Mine")).toObject();
    EXPECT_EQ(back.value(QStringLiteral("XParamId")).toInt(), int(MaterialTest_Galvo::Frequency));

    // A failed save says why and leaves the old file as it was.
    MaterialTest_Galvo other;
    // The folder in this path does not exist, so the file cannot be created.
    other.SetUserPresetPath(rig.folder.filePath(QStringLiteral("missing/folder/presets.kxmt")));
    other.UserPresets().insert(QStringLiteral("Mine"), saved);
    error.clear();
    EXPECT_FALSE(other.SaveUserPresets(&error));
    EXPECT_FALSE(error.isEmpty());

    // Ids win over positions; values beyond the range are clamped; an id
    // the device does not have leaves the axis alone.
    ChooseParam(ui->cbXParam, MaterialTest_Galvo::Power);
    ChooseParam(ui->cbYParam, MaterialTest_Galvo::Speed);
    // XParamId 3 beats XParam 0 and selects Passes, whose range turns -5 into 1 and 5000 into 100.
    // The count of 12 is within its limit and is taken as it is. YParamId 17 matches no item, so
    // the rows stay on Speed.
    dialog.ApplyPresetValues(QJsonObject{{"XParam", 0}, {"XParamId", 3}, {"XMin", -5}, {"XMax", 5000},
                                         {"XCount", 12}, {"YParamId", 17}, {"YMin", 1}});
    EXPECT_EQ(ui->cbXParam->currentData().toInt(), int(MaterialTest_Galvo::Passes));
    EXPECT_DOUBLE_EQ(ui->sbXMin->value(), 1.0);
    EXPECT_DOUBLE_EQ(ui->sbXMax->value(), 100.0);
    EXPECT_EQ(ui->sbXCount->value(), 12);
    EXPECT_EQ(ui->cbYParam->currentData().toInt(), int(MaterialTest_Galvo::Speed));
    // An old file's position still works.
    dialog.ApplyPresetValues(QJsonObject{{"XParam", 4}});
    EXPECT_EQ(ui->cbXParam->currentData().toInt(), int(MaterialTest_Galvo::Frequency));
}

// Inch display units: Interval labels take two more decimals than their
// parameter, the output size three.
TEST(GalvoMaterialTest, InchUnits)
{
    MaterialRig rig;
    // The unit setting is global, so it has to be in place before the dialog is made and must be
    // set back at the end; left on inches, it would change the numbers later tests expect.
    SetDisplayUnits(2);
    MaterialTest_Galvo dialog;
    auto* ui = dialog.Form();
    ChooseParam(ui->cbXParam, MaterialTest_Galvo::Interval);
    ChooseParam(ui->cbYParam, MaterialTest_Galvo::Power);
    // The range is set up again from the table without a galvo, so the spin boxes hold the
    // Interval limits in inches before the grid is built.
    dialog.SetupParamRange(MaterialTest_Galvo::Descriptors(false)[MaterialTest_Galvo::Interval], ui->sbXMin,
                           ui->sbXMax);
    ui->sbXCount->setValue(2);
    ui->sbYCount->setValue(1);
    dialog.BuildTestGrid();
    QStringList texts;
    for (Shape* s = dialog.TestGrid()->FirstChild(); s; s = s->Next())
        if (s->GetType() == ShapeType::Text)
            texts << static_cast<TextShape*>(s)->text;
    // No protocol: the other table, Interval with 3 decimals, 5 in inches.
    const QString first = QString::number(double(ui->sbXMin->value()), 'f', 5);
    EXPECT_TRUE(texts.contains(first)) << first.toStdString() << " in " << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Output Size: \\d+\\.\\d{3} x \\d+\\.\\d{3} in$"))
                    .match(ui->lblOutputSize->text())
                    .hasMatch())
        << ui->lblOutputSize->text().toStdString();
    SetDisplayUnits(0);
}

TEST(GalvoMaterialTest, EditingAMaterialIsOneUndoStepWhenItChangesAnything)
{
    MaterialRig rig;
    rig.state.undoList = MakeOwned<UndoList>();
    FakeGalvoProtocol galvo;
    MaterialTest_Galvo dialog;
    dialog.SetProtocol(&galvo);

    struct Case {
        const char* name;
        bool hideOutput;
        int answer;
        // Written into the editor's working copy in the cancelled case as well, so the 999 there
        // shows that a cancelled edit is thrown away.
        float speed; // what the user leaves in the editor
        bool changes;
    } cases[] = {
        {"accepted with a new speed", true, QDialog::Accepted, 400, true},
        {"accepted unchanged", false, QDialog::Accepted, 250, false},
        {"cancelled", false, QDialog::Rejected, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from 250 again, whatever the pass before left behind. The undo count is
        // read anew too, as earlier passes may have changed it.
        rig.cell.GetSubLayer().speed = 250;
        const int before = rig.state.undoList->GetUndoCount();
        bool galvoEditor = false;
        bool outputShown = true;
        // Takes the place of running the editor: it receives the finished dialog, notes what it
        // looks like, changes the working copy as a user would, and returns the button that was
        // pressed.
        dialog.runEditor = [&](QDialog* d) {
            auto* editor = static_cast<CutSettingEditBase*>(d);
            galvoEditor = dynamic_cast<CutSettingEditGalvo*>(editor) != nullptr;
            // isHidden asks whether the widget itself was hidden. The editor is not shown here, so
            // isVisible would be false in every case and would tell nothing.
            if (QWidget* output = editor->findChild<QWidget*>(QStringLiteral("cbOutput")))
                outputShown = !output->isHidden();
            editor->workingSetting.GetSubLayer().speed = c.speed;
            return c.answer;
        };
        // The return value says whether the material changed and not whether the editor was
        // accepted: accepting with the speed still at 250 gives false and adds no undo step.
        EXPECT_EQ(dialog.EditCutSetting(&rig.cell, c.hideOutput), c.changes);
        EXPECT_TRUE(galvoEditor);
        EXPECT_EQ(outputShown, !c.hideOutput);
        EXPECT_FLOAT_EQ(rig.cell.GetSubLayer().speed, c.changes ? c.speed : 250.0f);
        EXPECT_EQ(rig.state.undoList->GetUndoCount(), before + (c.changes ? 1 : 0));
        if (c.changes) {
            // Undoing the step brings the 250 back, so the step carries the old setting and not
            // just an entry in the list.
            rig.state.undoList->Undo();
            EXPECT_FLOAT_EQ(rig.cell.GetSubLayer().speed, 250.0f);
        }
    }
    // Without a setting there is nothing to edit, and the call gives false instead of opening an
    // editor.
    EXPECT_FALSE(dialog.EditCutSetting(nullptr, false));
}

// ---- form, first showing, presets and run controls ---------------------------

namespace {

// A gantry machine: a G-code controller with or without a console and
// per-layer frequency.
class MtGantry : public RecordingProtocol
{
public:
    // Off by default, so a plain gantry offers no frequency parameter. A test sets it before
    // SetProtocol.
    bool frequency = false;
    bool SupportsFrequency() override { return frequency; }
};

// Answers message boxes and file dialogs for as long as it lives, so a test that opens one does
// not hang. The earlier responders are kept and put back at the end, since the new ones capture
// this object.
struct MtBoxes {
    QStringList seen;
    MessageBoxResponder old;
    FileDialogResponder oldFiles;
    // Used up from the front, one entry for each file dialog. With none left the dialog gets an
    // empty list, as if it had been cancelled.
    QList<QStringList> fileAnswers;
    MtBoxes()
    {
        old = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            // Title and text are joined with ": ", the form in which the tests below compare them.
            seen << call.title + QStringLiteral(": ") + call.text;
            return 0; // OK, or Yes
        });
        oldFiles = SetFileDialogResponder([this](const FileDialogRequest&, int&) {
            return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
        });
    }
    ~MtBoxes()
    {
        SetMessageBoxResponder(old);
        SetFileDialogResponder(oldFiles);
    }
};

QList<int> MtIds(QComboBox* box)
{
    // The ids in the order of the list, so a comparison covers both what is offered and where it
    // stands.
    QList<int> ids;
    for (int i = 0; i < box->count(); ++i)
        ids << box->itemData(i).toInt();
    return ids;
}

} // namespace

// The first showing for each kind of machine: the parameters offered, the
// count limit, the Save label and what can run.
TEST(GalvoMaterialTest, FirstShowByMachine)
{
    struct Case {
        const char* name;
        int kind; // 0 galvo, 1 gantry, 2 none
        int laser;
        bool qPulse, console, frequency;
        // Id 1, power, is missing for the UV source, id 4 for a gantry without frequency, and id 5
        // for a fibre source without Q-pulse and for both gantries. With no machine nothing is
        // left out.
        QList<int> ids;
        // The limit of 11 belongs to the gantry that has no console; the one with a console and
        // the galvos allow 40.
        int maxCount;
        const char* save; // empty: hidden
    } cases[] = {
        {"galvo fibre", 0, Protocol_Galvo::kLaserFiber, true, false, false, {0, 1, 2, 3, 4, 5}, 40, "Save Galvo"},
        {"fibre without Q-pulse", 0, Protocol_Galvo::kLaserFiber, false, false, false, {0, 1, 2, 3, 4}, 40,
         "Save Galvo"},
        {"UV galvo", 0, Protocol_Galvo::kLaserUV, true, false, false, {0, 2, 3, 4, 5}, 40, "Save Galvo"},
        {"GRBL", 1, 0, false, true, false, {0, 1, 2, 3}, 40, "Save GCode"},
        {"DSP with frequency", 1, 0, false, false, true, {0, 1, 2, 3, 4}, 11, "Save GCode"},
        {"no machine", 2, 0, false, false, false, {0, 1, 2, 3, 4, 5}, 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialRig rig;
        FakeGalvoProtocol galvo;
        galvo.laserType = c.laser;
        galvo.qPulse = c.qPulse;
        MtGantry gantry;
        gantry.answers[QStringLiteral("SupportsConsole")] = c.console;
        gantry.frequency = c.frequency;
        MaterialTest_Galvo dialog;
        dialog.SetUserPresetPath(rig.UserFile());
        // The cast gives both branches one type; without it the conditional could not mix the two
        // protocol classes. The protocol is set before show, because the first showing fills the
        // lists.
        dialog.SetProtocol(c.kind == 0 ? static_cast<Protocol*>(&galvo) : c.kind == 1 ? &gantry : nullptr);
        dialog.show();
        auto* ui = dialog.Form();
        EXPECT_EQ(MtIds(ui->cbYParam), c.ids);
        EXPECT_EQ(MtIds(ui->cbXParam), c.ids);
        EXPECT_EQ(ui->sbXCount->maximum(), c.maxCount);
        EXPECT_EQ(ui->sbYCount->maximum(), c.maxCount);
        EXPECT_NE(ui->cbXParam->currentIndex(), ui->cbYParam->currentIndex());
        // The UV galvo is left out because its list has no power, so the usual pair of speed on
        // the rows and power on the columns is not possible there.
        if (c.kind != 0 || c.laser != Protocol_Galvo::kLaserUV) {
            EXPECT_EQ(ui->cbYParam->currentData().toInt(), int(MaterialTest_Galvo::Speed));
            EXPECT_EQ(ui->cbXParam->currentData().toInt(), int(MaterialTest_Galvo::Power));
        }
        EXPECT_EQ(ui->pbSave->isHidden(), QLatin1String(c.save).isEmpty());
        if (!ui->pbSave->isHidden()) {
            EXPECT_EQ(ui->pbSave->text(), QLatin1String(c.save));
        }
        for (QPushButton* b : {ui->pbStart, ui->pbFrame, ui->pbPause, ui->pbStop}) {
            // The four buttons need a machine. Without one they are disabled and carry a tooltip;
            // with one the tooltip is empty.
            EXPECT_EQ(b->isEnabled(), c.kind != 2) << b->objectName().toStdString();
            EXPECT_EQ(b->toolTip().isEmpty(), c.kind != 2);
        }
        // The grid is built once the form is set up.
        ASSERT_NE(dialog.TestGrid(), nullptr);
        EXPECT_TRUE(ui->lblOutputSize->text().startsWith(QStringLiteral("Output Size:")));
        // No Tarnix machine: no heights.
        EXPECT_TRUE(ui->sbSupportHeight->isHidden());
    }
}

// Choosing on one axis the other axis's parameter moves the other axis to
// the next item, or to the previous one from the last.
TEST(GalvoMaterialTest, TheAxesNeverShareAParameter)
{
    MaterialRig rig;
    MtGantry gantry;
    MaterialTest_Galvo dialog;
    dialog.SetUserPresetPath(rig.UserFile());
    dialog.SetProtocol(&gantry);
    dialog.show();
    auto* ui = dialog.Form();
    // Rows start on item 0 and columns on item 1. Putting the columns on 0 would make both the
    // same, so the rows move on to item 1.
    ui->cbXParam->setCurrentIndex(0); // Speed, shown on the rows
    EXPECT_EQ(ui->cbYParam->currentIndex(), 1);
    const int last = ui->cbXParam->count() - 1;
    // The rows can go to the last item freely, as the columns stand on 0. When the columns then
    // choose the last item too, there is no next one, and the rows step back to last - 1.
    ui->cbYParam->setCurrentIndex(last);
    ui->cbXParam->setCurrentIndex(last);
    EXPECT_EQ(ui->cbYParam->currentIndex(), last - 1);
    // The moved axis took its parameter's range: Passes 1 to 10 by default.
    ui->cbYParam->setCurrentIndex(ui->cbYParam->findData(int(MaterialTest_Galvo::Passes)));
    EXPECT_DOUBLE_EQ(ui->sbYMin->value(), 1.0);
    EXPECT_DOUBLE_EQ(ui->sbYMax->value(), 10.0);
}

// Applying presets on every unit mode and kind of machine: a built-in one,
// an old file with positions only and a file with ids. Min and Max are
// converted by the unit kind of the parameter that was chosen, and each
// changed test setting is one undo step.
TEST(GalvoMaterialTest, PresetApplicationTable)
{
    // Both records carry the same positions, 2 for X and 3 for Y, but the second adds ids that say
    // 2 and 0. On the rows the id wins over the position, so the same limits of 2 and 8 apply to
    // speed there. On the UV galvo, whose list is 0, 2, 3, 4, 5, position 2 means id 3.
    const QJsonObject positionsOnly{{"XParam", 2}, {"XMin", 0.05}, {"XMax", 0.1}, {"YParam", 3},
                                    {"YMin", 2},   {"YMax", 8},    {"YCount", 4}};
    QJsonObject withIds = positionsOnly;
    withIds.insert(QStringLiteral("XParamId"), 2);
    withIds.insert(QStringLiteral("YParamId"), 0);
    // Six unit modes, three machines and three presets make 54 combinations, each with its own
    // rig, so undo counts and preset files do not carry over.
    for (int units = 0; units <= 5; ++units) {
        for (int kind = 0; kind < 3; ++kind) { // galvo fibre, gantry, UV galvo
            for (int preset = 0; preset < 3; ++preset) {
                SCOPED_TRACE(QStringLiteral("units %1 kind %2 preset %3").arg(units).arg(kind).arg(preset).toStdString());
                MaterialRig rig;
                rig.state.undoList = MakeOwned<UndoList>();
                SetDisplayUnits(units);
                FakeGalvoProtocol galvo;
                galvo.laserType = kind == 2 ? Protocol_Galvo::kLaserUV : Protocol_Galvo::kLaserFiber;
                MtGantry gantry;
                MaterialTest_Galvo dialog;
                dialog.SetUserPresetPath(rig.UserFile());
                // The user preset is saved to the file and then listed, so it takes the same way
                // into the dialog as one from an earlier session. The built-in case needs no file.
                if (preset > 0) {
                    dialog.UserPresets().insert(QStringLiteral("Mine"), preset == 1 ? positionsOnly : withIds);
                    ASSERT_TRUE(dialog.SaveUserPresets());
                    dialog.UpdatePresetList();
                }
                dialog.SetProtocol(kind == 1 ? static_cast<Protocol*>(&gantry) : &galvo);
                dialog.show();
                auto* ui = dialog.Form();
                const QJsonObject record = preset == 0 ? dialog.BuiltInPresets().value(QStringLiteral("CO2 - Cut test")).toObject()
                                                       : (preset == 1 ? positionsOnly : withIds);
                // The parameters the record names on this machine's lists.
                const auto idOf = [&](QComboBox* box, const char* axis) {
                    const QString idKey = QLatin1String(axis) + QStringLiteral("ParamId");
                    if (record.contains(idKey))
                        return record.value(idKey).toInt();
                    const int position = record.value(QLatin1String(axis) + QStringLiteral("Param")).toInt();
                    return box->itemData(position).toInt();
                };
                // Worked out after show, since positions mean something only once the lists are
                // filled for this machine, and before the preset is applied.
                const int xId = idOf(ui->cbXParam, "X"), yId = idOf(ui->cbYParam, "Y");
                const int undoBefore = rig.state.undoList->GetUndoCount();
                ui->cmbPreset->setCurrentIndex(ui->cmbPreset->findText(preset == 0 ? QStringLiteral("CO2 - Cut test")
                                                                                    : QStringLiteral("Mine")));
                // Setting the index from code does not emit activated, which stands for a choice
                // by the user. It is therefore raised by hand, and that is what applies the
                // preset.
                QMetaObject::invokeMethod(ui->cmbPreset, "activated", Q_ARG(int, ui->cmbPreset->currentIndex()));
                const MaterialTestParamTable table = MaterialTest_Galvo::Descriptors(kind != 1);
                const DisplayUnits& u = CurrentDisplayUnits();
                struct Axis {
                    const char* name;
                    int id;
                    QComboBox* box;
                    QDoubleSpinBox *min, *max;
                };
                for (const Axis& a : {Axis{"X", xId, ui->cbXParam, ui->sbXMin, ui->sbXMax},
                                      Axis{"Y", yId, ui->cbYParam, ui->sbYMin, ui->sbYMax}}) {
                    // An id that this machine's list lacks must leave its axis alone, so there is
                    // no expected value to compare.
                    if (a.box->findData(a.id) < 0)
                        continue; // not offered here: the axis stays as it was
                    EXPECT_EQ(a.box->currentData().toInt(), a.id) << a.name;
                    const MaterialTestParam& d = table[size_t(a.id)];
                    // The factor follows the parameter and not the axis: kind 0 is scaled as a
                    // speed, kind 1 as a distance, and the others keep their number in all unit
                    // modes.
                    const double factor = d.unitKind == 0 ? u.speedFactor : d.unitKind == 1 ? u.distanceFactor : 1.0;
                    // One step of the last decimal shown, as the spin box rounds: with 2 decimals
                    // 0.01, plus a little for floating point.
                    const double tolerance = std::pow(10.0, -a.min->decimals()) + 1e-9;
                    for (const auto& [key, box] : {std::pair<const char*, QDoubleSpinBox*>{"Min", a.min},
                                                   std::pair<const char*, QDoubleSpinBox*>{"Max", a.max}}) {
                        const double v = record.value(QLatin1String(a.name) + QLatin1String(key)).toDouble();
                        // Limited twice: first in the stored units to the parameter's own range,
                        // then, after conversion, to the limits of the spin box in display units.
                        // A stored speed of 5 mm/s shown in mm/min becomes 5 x 60 = 300.
                        const double expected = std::clamp(std::clamp(v, double(d.minimum), double(d.maximum)) * factor,
                                                           box->minimum(), box->maximum());
                        EXPECT_NEAR(box->value(), expected, tolerance) << a.name << key;
                    }
                }
                if (preset == 0) {
                    EXPECT_EQ(ui->sbYCount->value(), 10);
                    EXPECT_EQ(ui->sbXCount->value(), 10);
                    EXPECT_DOUBLE_EQ(ui->sbXSize->value(), 5.0);
                    // The built-in preset changes the cell, text and border settings, one undo
                    // step each. The two user presets name no material, so their count stays the
                    // same.
                    EXPECT_EQ(rig.state.undoList->GetUndoCount(), undoBefore + 3);
                    EXPECT_FALSE(ui->cbEnableBorder->isChecked()); // the preset's border is off
                    // Fixed numbers for one plain combination, mm/s on a gantry, so that the
                    // formula above is not the sole witness.
                    if (kind == 1 && units == 0) {
                        EXPECT_DOUBLE_EQ(ui->sbYMin->value(), 5.0);
                        EXPECT_DOUBLE_EQ(ui->sbYMax->value(), 50.0);
                        EXPECT_DOUBLE_EQ(ui->sbXMin->value(), 10.0);
                        EXPECT_DOUBLE_EQ(ui->sbXMax->value(), 100.0);
                    }
                } else {
                    EXPECT_EQ(ui->sbYCount->value(), 4);
                    EXPECT_EQ(rig.state.undoList->GetUndoCount(), undoBefore);
                }
            }
        }
    }
    SetDisplayUnits(0);
}

// Saving (a built-in proposes " (copy)", speeds stored in mm/s whatever is
// shown), deleting, exporting and importing through the dialog seams.
TEST(GalvoMaterialTest, PresetSaveDeleteExportImport)
{
    MaterialRig rig;
    MtBoxes boxes;
    rig.state.undoList = MakeOwned<UndoList>();
    SetDisplayUnits(1); // mm/min
    MtGantry gantry;
    MaterialTest_Galvo dialog;
    dialog.SetUserPresetPath(rig.UserFile());
    dialog.SetProtocol(&gantry);
    dialog.show();
    auto* ui = dialog.Form();
    ui->cmbPreset->setCurrentIndex(ui->cmbPreset->findText(QStringLiteral("CO2 - Cut test")));
    QMetaObject::invokeMethod(ui->cmbPreset, "activated", Q_ARG(int, ui->cmbPreset->currentIndex()));
    // The preset stores 5 mm/s, and 5 x 60 is 300 mm/min. Saving has to undo this conversion,
    // which is checked on the file below.
    EXPECT_DOUBLE_EQ(ui->sbYMin->value(), 300.0);
    QString proposed;
    // Stands in for the name prompt and keeps the proposed name. The answer contains markup on
    // purpose: it must be stored as it is and escaped where it is put into a message.
    dialog.askPresetName = [&](const QString& p, bool* ok) {
        proposed = p;
        *ok = true;
        return QStringLiteral("Mine <b>");
    };
    ui->pbSavePreset->click();
    EXPECT_EQ(proposed, QStringLiteral("CO2 - Cut test (copy)"));
    EXPECT_EQ(ui->cmbPreset->currentText(), QStringLiteral("Mine <b>"));
    {
        QFile file(rig.UserFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Mine <b>")).toObject();
        // The box shows 300 mm/min, but the file holds 5, so the preset can be read back under
        // other display units.
        EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("YMin")).toDouble(), 5.0);
        EXPECT_EQ(saved.value(QStringLiteral("YParamId")).toInt(), 0);
        EXPECT_TRUE(saved.value(QStringLiteral("MaterialCut")).isObject());
        EXPECT_TRUE(saved.value(QStringLiteral("BorderCut")).isObject());
    }

    // Export: the chooser ticks what it is given; the file holds the preset.
    const QString exported = rig.folder.filePath(QStringLiteral("out.kxmt"));
    // Accepts the chooser without touching its ticks, so what is exported is what was ticked at
    // the start.
    dialog.runChooser = [](QDialog* d) {
        d->accept();
        return int(QDialog::Accepted);
    };
    boxes.fileAnswers << QStringList{exported};
    ui->pbExport->click();
    ASSERT_TRUE(QFile::exists(exported));
    // The folder is remembered and not the file, as a starting place for a later export.
    EXPECT_EQ(rig.state.preferences.Values()->LastExportPath, rig.folder.path());

    // Importing it again clashes: stored with the date and time.
    boxes.fileAnswers << QStringList{exported};
    ui->pbImport->click();
    // The first preset keeps its name and content; the imported one gets a suffix. The check of
    // users[1] relies on the plain name coming before the longer one in the list of keys.
    QStringList users = dialog.UserPresets().keys();
    ASSERT_EQ(users.size(), 2) << users.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Mine <b> \\(\\w+ \\d+, \\d\\d:\\d\\d:\\d\\d\\)$")).match(users[1]).hasMatch())
        << users[1].toStdString();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(QLatin1Char('|')).toStdString();

    // Bad files: refused with a message naming the file; nothing imported.
    struct Bad {
        const char* file;
        QByteArray bytes;
        const char* says;
    } bad[] = {
        {"array.kxmt", "[1, 2]", "invalid"},
        {"empty.kxmt", "{}", "No data found in preset import file."},
        {"text.kxmt", "not json at all", "text.kxmt"},
        {"huge.kxmt", QByteArray("{\"a\": \"") + QByteArray(1100 * 1024, 'x') + "\"}", "1 MiB"},
        {"types.kxmt", R"({"Strings": {"XCount": "9"}, "Billion": {"YCount": 1e9}, "Negative": {"XSize": -3}})",
         "not imported"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.file);
        const QString path = rig.folder.filePath(QLatin1String(b.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b.bytes);
        f.close();
        // Emptied for each file, so the count of one below belongs to this import alone.
        boxes.seen.clear();
        boxes.fileAnswers << QStringList{path};
        ui->pbImport->click();
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_TRUE(boxes.seen[0].startsWith(QStringLiteral("Error importing presets: <p>") + QLatin1String(b.file)))
            << boxes.seen[0].toStdString();
        EXPECT_TRUE(boxes.seen[0].contains(QLatin1String(b.says))) << boxes.seen[0].toStdString();
        // Still the two presets from before: a refused file adds nothing and removes nothing.
        EXPECT_EQ(dialog.UserPresets().size(), 2);
    }

    // Delete asks, the name shown as text.
    boxes.seen.clear();
    // Found by its data, the preset's name, because the item's position depends on the others in
    // the list. The question that follows is answered with 0, which is Yes.
    ui->cmbPreset->setCurrentIndex(ui->cmbPreset->findData(QStringLiteral("Mine <b>")));
    ui->pbDeletePreset->click();
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].contains(QStringLiteral("Mine &lt;b&gt;"))) << boxes.seen[0].toStdString();
    EXPECT_FALSE(dialog.UserPresets().contains(QStringLiteral("Mine <b>")));

    // A save that cannot be written is shown.
    boxes.seen.clear();
    // From here on the save has no folder to write to. The name prompt is still answered by the
    // hook, so the one message box is the error.
    dialog.SetUserPresetPath(rig.folder.filePath(QStringLiteral("missing/folder/presets.kxmt")));
    ui->pbSavePreset->click();
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith(QStringLiteral("Error saving presets"))) << boxes.seen[0].toStdString();
    SetDisplayUnits(0);
}

// Pause twice pauses and resumes; the label follows the machine. Frame on
// a galvo adds the framing's offset to the centre boxes and can start.
TEST(GalvoMaterialTest, RunControls)
{
    MaterialRig rig;
    MtGantry gantry;
    {
        MaterialTest_Galvo dialog;
        dialog.SetUserPresetPath(rig.UserFile());
        dialog.SetProtocol(&gantry);
        dialog.show();
        auto* ui = dialog.Form();
        ui->pbPause->click();
        EXPECT_EQ(ui->pbPause->text(), QStringLiteral("Resume"));
        ui->pbPause->click();
        EXPECT_EQ(ui->pbPause->text(), QStringLiteral("Pause"));
        ui->pbStop->click();
        // Checks the order of the calls as well as their number: the second click on the same
        // button resumes instead of pausing again.
        EXPECT_EQ(gantry.calls, (QStringList{"Pause", "Resume", "Stop"}));
    }

    FakeGalvoProtocol galvo;
    QStringList outputs;
    GalvoJobHooks hooks;
    // Records the mode and the number of shapes instead of sending a job, so the test can tell
    // framing from preview.
    hooks.outputShapeList = [&](QList<Shape*>& shapes, const Rect2&, int mode, QWidget*) {
        outputs << QStringLiteral("mode %1 shapes %2").arg(mode).arg(shapes.size());
    };
    // Captured by reference, so the same hook can end the framing without a start on the first
    // click and with one on the second.
    bool start = false;
    hooks.frameShapesMoved = [&](QWidget*, const QList<Shape*>&, float& dx, float& dy) {
        dx = 5;
        dy = -3;
        return start;
    };
    MaterialTest_Galvo dialog(nullptr, hooks);
    dialog.SetUserPresetPath(rig.UserFile());
    dialog.SetProtocol(&galvo);
    dialog.show();
    auto* ui = dialog.Form();
    // Read after show, which sets the centres, so the values are the ones the framing's offset is
    // added to.
    const double x = ui->sbXCenter->value(), y = ui->sbYCenter->value();
    ui->pbFrame->click();
    EXPECT_DOUBLE_EQ(ui->sbXCenter->value(), x + 5);
    EXPECT_DOUBLE_EQ(ui->sbYCenter->value(), y - 3);
    // The offset was taken over although the framing returned false; what depends on the return
    // value is the output.
    EXPECT_TRUE(outputs.isEmpty());
    start = true;
    ui->pbFrame->click();
    // Framing hands its one shape over with mode 1, the preview below with mode 4.
    EXPECT_EQ(outputs, QStringList{QStringLiteral("mode 1 shapes 1")});
    ui->pbPreview->click();
    EXPECT_EQ(outputs.last(), QStringLiteral("mode 4 shapes 1"));

    // The enable boxes follow and set the test settings at once.
    ui->cbEnableText->setChecked(false);
    EXPECT_FALSE(rig.text.doOutput);
    ui->cbEnableText->setChecked(true);
    EXPECT_TRUE(rig.text.doOutput);
    EXPECT_EQ(rig.border.GetSubLayer().type, int(CutType::Line));
}

// Centres start at the bed's or field's middle; a gantry device outside
// absolute coordinates locks them. Support height and material thickness
// show on Tarnix machines only; a thickness change is one undo step.
TEST(GalvoMaterialTest, CentresAndHeightsByDevice)
{
    MaterialRig rig;
    rig.state.undoList = MakeOwned<UndoList>();
    rig.state.document = MakeOwned<Document>();
    DeviceProfile device;
    // Width and height differ so that the two kinds of machine can be told apart. The galvo uses
    // half the width for both axes, 200 and 200, the gantry half of each, 200 and 150.
    device.Width = 400;
    device.Height = 300;
    {
        FakeGalvoProtocol galvo;
        galvo.SetDeviceProfile(&device);
        MaterialTest_Galvo dialog;
        dialog.SetUserPresetPath(rig.UserFile());
        dialog.SetProtocol(&galvo);
        // The same origin is given to both machines. It leaves the galvo's centres free but locks
        // those of the gantry, with a tooltip that gives the reason.
        dialog.SetCutOrigin(0);
        dialog.show();
        EXPECT_DOUBLE_EQ(dialog.Form()->sbXCenter->value(), 200.0);
        EXPECT_DOUBLE_EQ(dialog.Form()->sbYCenter->value(), 200.0);
        EXPECT_TRUE(dialog.Form()->sbXCenter->isEnabled());
    }
    MtGantry tarnix;
    // The dialog goes by the device name to decide whether the height boxes are shown, so the name
    // is set before SetProtocol.
    tarnix.name = QStringLiteral("Tarnix 2 / Core");
    tarnix.SetDeviceProfile(&device);
    MaterialTest_Galvo dialog;
    dialog.SetUserPresetPath(rig.UserFile());
    dialog.SetProtocol(&tarnix);
    dialog.SetCutOrigin(0);
    dialog.show();
    auto* ui = dialog.Form();
    EXPECT_DOUBLE_EQ(ui->sbXCenter->value(), 200.0);
    EXPECT_DOUBLE_EQ(ui->sbYCenter->value(), 150.0);
    EXPECT_FALSE(ui->sbXCenter->isEnabled());
    EXPECT_EQ(ui->sbYCenter->toolTip(), QStringLiteral("Origin mode must be 'Absolute Coords' to enable this setting."));
    EXPECT_FALSE(ui->sbMaterialHeight->isHidden());
    // Read after show, so that steps made while the form was set up are not counted with the
    // thickness change.
    const int before = rig.state.undoList->GetUndoCount();
    ui->sbMaterialHeight->setValue(3.5);
    EXPECT_FLOAT_EQ(rig.state.document->materialHeight, 3.5f);
    EXPECT_EQ(rig.state.undoList->GetUndoCount(), before + 1);
    // The support height goes to the preferences, while the thickness above belongs to the
    // document and can be undone.
    ui->sbSupportHeight->setValue(12);
    EXPECT_FLOAT_EQ(rig.state.preferences.Values()->SupportHeight, 12.0f);
}
