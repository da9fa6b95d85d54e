#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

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
#include "galvotestsupport.h"
#include "layers/cutsettingeditbase.h"
#include "layers/cutsettingeditgalvo.h"
#include "services/preferences.h"
#include "support/fakegalvoprotocol.h"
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
        state.preferences = MakeOwned<Preferences>();
        cell.GetSubLayer().speed = 250;
        cell.GetSubLayer().maxPower = 40;
        cell.GetSubLayer().numPasses = 2;
        cell.GetSubLayer().frequency = 30000;
        cell.GetSubLayer().QPulseWidth = 120;
        MaterialTestGalvo::Copies() = {&cell, &text, &border};
    }
    ~MaterialRig() { MaterialTestGalvo::ClearCopies(); }
    QString UserFile() const { return folder.filePath(QStringLiteral("material_test_presets.kxmt")); }
};

void ChooseParam(QComboBox* box, int id) { box->setCurrentIndex(box->findData(id)); }

// One line a child: type, position (3 decimals), layer index and priority,
// and a label's text.
QStringList GridDump(GroupShape* grid)
{
    QStringList lines;
    for (Shape* s = grid->FirstChild(); s; s = s->Next()) {
        QString line = QStringLiteral("%1 %2 %3").arg(s->GetType()).arg(double(s->transform.dx), 0, 'f', 3).arg(
            double(s->transform.dy), 0, 'f', 3);
        if (s->layer)
            line += QStringLiteral(" L%1 P%2").arg(s->layer->GetLayerEntry() ? s->layer->GetLayerEntry()->index : -1)
                        .arg(s->layer->priority);
        if (s->GetType() == ShapeType::Text)
            line += QStringLiteral(" \"%1\"").arg(static_cast<TextShape*>(s)->text);
        lines << line;
    }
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
    EXPECT_FLOAT_EQ(s[1]->GetSubLayer().minPower2, 50);
    EXPECT_FLOAT_EQ(s[5]->GetSubLayer().speed, 100);
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i]->priority, int(i));
    // The cells keep the material's other values; the material is untouched.
    EXPECT_EQ(s[0]->GetSubLayer().numPasses, 2);
    EXPECT_FLOAT_EQ(rig.cell.GetSubLayer().speed, 250);
}

TEST(GalvoMaterialTest, LabelDecimalsAndSummary)
{
    // Passes 1..5 spans less than 10: one decimal; 1..20 none.
    struct Decimals {
        double lo, hi;
        const char* first;
    };
    for (const Decimals& d : {Decimals{1, 5, "1.0"}, Decimals{1, 20, "1"}}) {
        MaterialRig rig;
        MaterialTest_Galvo dialog;
        auto* ui = dialog.Form();
        ChooseParam(ui->cbXParam, MaterialTest_Galvo::Passes);
        ChooseParam(ui->cbYParam, MaterialTest_Galvo::Power);
        ui->sbXMin->setValue(d.lo);
        ui->sbXMax->setValue(d.hi);
        ui->sbXCount->setValue(2);
        ui->sbYCount->setValue(1);
        dialog.BuildTestGrid();
        QStringList texts;
        for (Shape* s = dialog.TestGrid()->FirstChild(); s; s = s->Next())
            if (s->GetType() == ShapeType::Text)
                texts << static_cast<TextShape*>(s)->text;
        EXPECT_TRUE(texts.contains(QLatin1String(d.first))) << texts.join(QLatin1Char('|')).toStdString();
    }

    // The summary names what is on neither axis; a UV source has no power.
    struct Summary {
        int laser;
        int rowParam, colParam;
        const char* text;
    };
    const Summary cases[] = {
        {Protocol_Galvo::kLaserFiber, 0, 3,
         "Power:  40.0 %  Frequency:  30.0 KHz\nQ-Pulse:  120.00 ns"},
        {Protocol_Galvo::kLaserUV, 0, 3, "Frequency:  30.0 KHz  Q-Pulse:  120.00 ns"},
        {Protocol_Galvo::kLaserFiber, 1, 4, "Speed:  250 mm/s  Passes:  2\nQ-Pulse:  120.00 ns"},
    };
    for (const Summary& c : cases) {
        MaterialRig rig;
        FakeGalvoProtocol galvo;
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
    file.write(R"({
        "Good": {"XCount": 5, "XParam": 1, "YCount": 4, "YParam": 0, "XSize": 3, "YSize": 3},
        "Text count": {"XCount": "5"},
        "Huge": {"YCount": 400},
        "Negative": {"XSize": -2},
        "Bad material": {"MaterialCut": 3},
        "Not an object": 7
    })");
    file.close();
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
    QFile written(rig.UserFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject back = QJsonDocument::fromJson(written.readAll()).object().value(QStringLiteral("Mine")).toObject();
    EXPECT_EQ(back.value(QStringLiteral("XParamId")).toInt(), int(MaterialTest_Galvo::Frequency));

    // A failed save says why and leaves the old file as it was.
    MaterialTest_Galvo other;
    other.SetUserPresetPath(rig.folder.filePath(QStringLiteral("missing/folder/presets.kxmt")));
    other.UserPresets().insert(QStringLiteral("Mine"), saved);
    error.clear();
    EXPECT_FALSE(other.SaveUserPresets(&error));
    EXPECT_FALSE(error.isEmpty());

    // Ids win over positions; values beyond the range are clamped; an id
    // the device does not have leaves the axis alone.
    ChooseParam(ui->cbXParam, MaterialTest_Galvo::Power);
    ChooseParam(ui->cbYParam, MaterialTest_Galvo::Speed);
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
    SetDisplayUnits(2);
    MaterialTest_Galvo dialog;
    auto* ui = dialog.Form();
    ChooseParam(ui->cbXParam, MaterialTest_Galvo::Interval);
    ChooseParam(ui->cbYParam, MaterialTest_Galvo::Power);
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
        float speed; // what the user leaves in the editor
        bool changes;
    } cases[] = {
        {"accepted with a new speed", true, QDialog::Accepted, 400, true},
        {"accepted unchanged", false, QDialog::Accepted, 250, false},
        {"cancelled", false, QDialog::Rejected, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.cell.GetSubLayer().speed = 250;
        const int before = rig.state.undoList->GetUndoCount();
        bool galvoEditor = false;
        bool outputShown = true;
        dialog.runEditor = [&](QDialog* d) {
            auto* editor = static_cast<CutSettingEditBase*>(d);
            galvoEditor = dynamic_cast<CutSettingEditGalvo*>(editor) != nullptr;
            if (QWidget* output = editor->findChild<QWidget*>(QStringLiteral("cbOutput")))
                outputShown = !output->isHidden();
            editor->workingSetting.GetSubLayer().speed = c.speed;
            return c.answer;
        };
        EXPECT_EQ(dialog.EditCutSetting(&rig.cell, c.hideOutput), c.changes);
        EXPECT_TRUE(galvoEditor);
        EXPECT_EQ(outputShown, !c.hideOutput);
        EXPECT_FLOAT_EQ(rig.cell.GetSubLayer().speed, c.changes ? c.speed : 250.0f);
        EXPECT_EQ(rig.state.undoList->GetUndoCount(), before + (c.changes ? 1 : 0));
        if (c.changes) {
            rig.state.undoList->Undo();
            EXPECT_FLOAT_EQ(rig.cell.GetSubLayer().speed, 250.0f);
        }
    }
    EXPECT_FALSE(dialog.EditCutSetting(nullptr, false));
}
