/*
 * Runs a dialog that marks a grid of rectangles, varying one laser parameter by row and another by
 * column, so that the best values for a material can be read off the result. BuildTestGrid turns
 * the widgets' values into one group of shapes, and RunTestJob passes that group to the job hook
 * with interfering options switched off. The shapes refer to their settings by plain pointer while
 * `generated` owns those settings, so the grid has to go first. Presets from a built-in and a user
 * file fill the same widgets; speeds and intervals are stored in base units and converted for
 * display.
 */
#include "galvo/materialtest_galvo.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "controller/protocol.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/rectshape.h"
#include "document/sublayer.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/preferencevalues.h"
#include "galvo/materialtestgalvo.h"
#include "galvo/materialtestpresetcheck.h"
#include "galvo/protocol_galvo.h"
#include "layers/cutsettingedit.h"
#include "layers/cutsettingeditgalvo.h"
#include "platform/folders.h"
#include "text/fontregistry.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"
#include "ui_materialtest_galvo.h"

// Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterMaterialTestResources() { Q_INIT_RESOURCE(galvotools); }

namespace {

// Null when no application state exists, so callers test the result and fall back to unmirrored
// axes and untouched preferences.
PreferenceValues* Prefs()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.Values() : nullptr;
}

// The fixed-notation text of a value.
QString Fixed(double v, int decimals) { return QString::number(v, 'f', std::max(0, decimals)); }

// A label of the grid: the text on the setting, built from the identity as
// rotation, then scale, then translation.
std::unique_ptr<TextShape> Label(const QString& text, CutSetting* setting, float height, int alignH, int alignV,
                                 float rotation, float sx, float sy, float tx, float ty)
{
    auto label = std::make_unique<TextShape>();
    label->font = FontRegistry::FindFont(QStringLiteral("Arial"));
    label->height = height;
    label->alignH = alignH;
    label->alignV = alignV;
    label->weld = false;
    // The label does not own the setting; the entry in `generated` has to outlive it.
    label->layer = setting;
    label->SetText(text);
    Matrix2x3 m;
    m.SetRotation(rotation);
    m.ScaleXY(sx, sy);
    m.Translate(Point2(tx, ty));
    label->SetTransform(m);
    return label;
}

// Clones the material, or starts from a default setting when there is none, and gives the copy its
// own private layer entry. The number n serves as both layer index and priority, so the caller's
// counter fixes the order: a 3 x 3 grid uses 0 to 8 for the cells, 9 for the texts and 10 for the
// border.
std::unique_ptr<CutSetting> CopyMaterial(const CutSetting* material, int n)
{
    std::unique_ptr<CutSetting> s = material ? material->Clone(-1) : std::make_unique<CutSetting>();
    auto entry = std::make_unique<LayerEntry>();
    entry->index = n;
    entry->kind = 1;
    entry->isPrivate = true;
    s->SetLayerEntry(entry.get());
    s->priority = n;
    return s;
}

} // namespace

MaterialTest_Galvo::MaterialTest_Galvo(QWidget* parent, GalvoJobHooks jobHooks)
    : QDialog(parent), ui(std::make_unique<Ui::MaterialTest_Galvo>()), hooks(std::move(jobHooks))
{
    RegisterMaterialTestResources();
    const DisplayUnits& units = CurrentDisplayUnits();
    // Indexed by a parameter's unitKind: 0 speed, 1 distance, 2 kHz, 3 percent, 4 ns, 5 without a
    // unit. It has to be filled before FillParamLists, which reads it through SetupParamRange.
    unitSuffix = {units.shortSpeedLabel, units.distanceLabel, tr("KHz", "kilohertz, abbreviation"),
                  QStringLiteral("%"),   tr("ns", "Nanosecond, abbreviation"), QString()};
    // Raised while code, not the user, changes the widgets; ApplyPresetValues does the same.
    loading = true;
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SetUpEditIcons();
    FillParamLists();
    builtInFile.path = QStringLiteral(":/res/misc/MaterialTestPresets.kxmt");
    userFile.path = QDir(GetPresetsFolder()).filePath(QStringLiteral("material_test_presets.kxmt"));
    UpdatePresetList();
    loading = false;
}

// Resetting `ui` frees only the struct of widget pointers. The widgets themselves are children of
// the dialog and are deleted later, by the base class destructor.
MaterialTest_Galvo::~MaterialTest_Galvo()
{
    ui.reset();
    ClearTestGrid();
}

void MaterialTest_Galvo::FillParamLists()
{
    // Stores each entry's parameter id as its item data. Ids are taken from the positions here, so
    // the entries of both boxes in the form must stand in the order of the parameter ids.
    for (QComboBox* box : {ui->cbXParam, ui->cbYParam})
        for (int i = 0; i < box->count(); ++i)
            box->setItemData(i, i);
    // Rows on Speed, columns on Power, each with its range (the first
    // showing sets them again for the device's kind).
    ui->cbYParam->setCurrentIndex(Speed);
    ui->cbXParam->setCurrentIndex(Power);
    const MaterialTestParamTable table = Descriptors(galvo);
    SetupParamRange(table[Speed], ui->sbYMin, ui->sbYMax);
    SetupParamRange(table[Power], ui->sbXMin, ui->sbXMax);
}

QString MaterialTest_Galvo::ParamName(int id)
{
    switch (id) {
    case Speed: return tr("Speed");
    case Power: return tr("Power");
    case Interval: return tr("Interval");
    case Passes: return tr("Passes");
    case Frequency: return tr("Frequency");
    case QPulse: return tr("Q-Pulse");
    default: return QString();
    }
}

// Gives the table of ranges, defaults and labels for one kind of device. Only a galvo gets a label
// for the sixth row, so on other devices loops over the parameters stop after five.
MaterialTestParamTable MaterialTest_Galvo::Descriptors(bool galvoDevice)
{
    MaterialTestParamTable table = MaterialTestParams(galvoDevice);
    // The start-up tables leave the speed row to the dialog: its range
    // depends on the kind of device.
    table[Speed] = galvoDevice ? MaterialTestParam{QString(), 10, 10000, 50, 0, 100, 1000, 0, true}
                               : MaterialTestParam{QString(), 1, 5000, 50, 0, 10, 300, 0, true};
    const int n = galvoDevice ? 6 : 5;
    for (int i = 0; i < n; ++i)
        table[size_t(i)].label = ParamName(i);
    return table;
}

// Writes one parameter into a setting. The value is in the units the dialog shows, so speed and
// interval are divided by the display factors to get back to stored units.
void MaterialTest_Galvo::SetTestParameter(CutSetting& setting, int id, float value)
{
    const DisplayUnits& units = CurrentDisplayUnits();
    SubLayer& sub = setting.GetSubLayer();
    switch (id) {
    case Speed: sub.speed = value / units.speedFactor; break;
    // All four power fields get the same value, so the power does not vary between a minimum and a
    // maximum within a cell.
    case Power: sub.minPower = sub.maxPower = sub.minPower2 = sub.maxPower2 = value; break;
    case Interval: sub.interval = value / units.distanceFactor; break;
    // The conversion truncates: 1 to 4 over three cells gives 1, 2.5 and 4, run as 1, 2 and 4
    // passes.
    case Passes: sub.numPasses = int(value); break;
    // The dialog works in kHz and the setting in Hz, so 20.5 becomes 20500.
    case Frequency: sub.frequency = int(value * 1000.0f); break;
    case QPulse: sub.QPulseWidth = std::trunc(value); break;
    default: break;
    }
}

// Prepares the two spin boxes of an axis for a parameter: limits, step, decimals and suffix first,
// then the default start and end values. The descriptor holds base units; the first and last
// values are converted here before they are shown.
void MaterialTest_Galvo::SetupParamRange(const MaterialTestParam& param, QDoubleSpinBox* from, QDoubleSpinBox* to)
{
    const DisplayUnits& units = CurrentDisplayUnits();
    float first = param.first, last = param.last;
    for (QDoubleSpinBox* box : {from, to}) {
        if (param.unitKind == 0) {
            SetupSpeedSpinBox(box, param.minimum, param.maximum, param.step, param.decimals);
        } else if (param.unitKind == 1) {
            SetupDistanceSpinBox(box, param.minimum, param.maximum, param.step, param.decimals);
        } else {
            box->setDecimals(param.decimals);
            box->setRange(double(param.minimum), double(param.maximum));
            box->setSingleStep(double(param.step));
        }
        // The clamp keeps an unexpected unitKind inside the suffix array. A kind with an empty
        // suffix also gets no separating blank.
        const QString suffix = unitSuffix[size_t(std::clamp(param.unitKind, 0, 5))];
        box->setSuffix(suffix.isEmpty() ? QString() : QLatin1Char(' ') + suffix);
    }
    if (param.unitKind == 0) {
        first *= units.speedFactor;
        last *= units.speedFactor;
    } else if (param.unitKind == 1) {
        first *= units.distanceFactor;
        last *= units.distanceFactor;
    }
    // The values go in last because a QDoubleSpinBox limits them to the range and rounds them to
    // the decimals set at that moment.
    from->setValue(double(first));
    to->setValue(double(last));
}

void MaterialTest_Galvo::ClearTestGrid()
{
    // Shapes before settings: each shape in the grid holds a plain pointer to a setting owned by
    // `generated`.
    grid.reset();
    generated.clear();
}

// Lets the user edit a material and returns true only if the dialog was accepted and at least one
// field differs from before. A null material, a cancel or an unchanged setting gives false and
// pushes no undo record.
bool MaterialTest_Galvo::EditCutSetting(CutSetting* material, bool hideOutput)
{
    if (!material)
        return false;
    const CutSetting kept = *material;
    std::unique_ptr<CutSettingEditBase> editor;
    // The connected protocol decides which editor opens; the `galvo` flag counts only when there
    // is no protocol.
    if (protocol ? protocol->IsGalvo() : galvo)
        editor = std::make_unique<CutSettingEditGalvo>(this);
    else
        editor = std::make_unique<CutSettingEdit>(this);
    editor->hideLayerControls = hideOutput;
    editor->SetupLibraryEntry(material, protocol);
    // When set, runEditor stands in for the modal loop and its result is treated like that of
    // exec().
    const int result = runEditor ? runEditor(editor.get()) : editor->exec();
    // Copied out before the editor, which owns the working setting, is destroyed.
    const CutSetting edited = editor->workingSetting;
    editor.reset();
    if (result != QDialog::Accepted || edited.GetChangedFields(kept).isEmpty())
        return false;
    // The record's construction puts the edited values in place.
    auto record = std::make_unique<UndoReplaceCutSetting>(material, edited, false);
    AppState* app = AppState::Current();
    if (app && app->undoList)
        app->undoList->Push(std::move(record));
    return true;
}

// Lays out the cells with the first one centred on the origin, then adds value labels, axis
// titles, the summary, the title and the border. Several of these are placed from the bounds of
// what the group already holds, so their order matters. Only at the end is the whole group moved
// to the chosen centre.
void MaterialTest_Galvo::BuildTestGrid()
{
    ClearTestGrid();
    MaterialTestGalvo::WorkingCopies& materials = MaterialTestGalvo::Copies();
    for (CutSetting* m : {materials.vector, materials.image, materials.fill}) {
        if (!m)
            continue;
        // The test's materials never follow a library entry.
        m->LinkPath.clear();
        m->linkedEntry = nullptr;
    }
    const CutSetting* cellMaterial = materials.vector;
    const CutSetting* textMaterial = materials.image;
    const CutSetting* borderMaterial = materials.fill;

    const int nY = ui->sbYCount->value();
    const int nX = ui->sbXCount->value();
    const float sX = float(ui->sbXSize->value());
    const float sY = float(ui->sbYSize->value());
    // p is the parameter that changes from row to row, q the one that changes from column to
    // column.
    const int p = ui->cbYParam->currentData().toInt();
    const int q = ui->cbXParam->currentData().toInt();
    const float cx = float(ui->sbXCenter->value());
    const float cy = float(ui->sbYCenter->value());
    const float yMin = float(ui->sbYMin->value()), yMax = float(ui->sbYMax->value());
    const float xMin = float(ui->sbXMin->value()), xMax = float(ui->sbXMax->value());

    const bool isGalvo = protocol && protocol->IsGalvo();
    // g is the gap between cells and also the spacing unit for the texts around them; cap limits
    // the text size. Both are smaller on a galvo.
    const float g = isGalvo ? 0.3f : 1.5f;
    const float cap = isGalvo ? 3.0f : 10.0f;
    const auto* galvoProtocol = dynamic_cast<const Protocol_Galvo*>(protocol);
    // With a UV source the power is left out of the summary further down.
    const bool fixedPower = isGalvo && galvoProtocol && galvoProtocol->GetLaserType() == Protocol_Galvo::kLaserUV;
    const MaterialTestParamTable table = Descriptors(isGalvo);
    const int params = isGalvo ? 6 : 5;
    // The clamp protects only the table lookup; p and q themselves go on unchanged to
    // SetTestParameter.
    const MaterialTestParam& dP = table[size_t(std::clamp(p, 0, params - 1))];
    const MaterialTestParam& dQ = table[size_t(std::clamp(q, 0, params - 1))];

    PreferenceValues* prefs = Prefs();
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    // A mirrored axis is built towards negative coordinates, and the labels, titles and summary
    // change sides with it.
    const float mx = mirrorX ? -1.0f : 1.0f;
    const float my = mirrorY ? -1.0f : 1.0f;
    const DisplayUnits& units = CurrentDisplayUnits();

    grid = std::make_unique<GroupShape>();
    int n = 0;
    // Spreads count values evenly with both ends included: 100 to 1000 over four cells gives 100,
    // 400, 700 and 1000. A single cell takes the low end, which also avoids a division by zero.
    const auto valueAt = [](float lo, float hi, int count, int i) {
        return count > 1 ? lo + (hi - lo) / float(count - 1) * float(i) : lo;
    };

    // Cells, the reversed axes from their far end so that the creation
    // order (and the priority) runs from the highest value down.
    for (int ri = 0; ri < nY; ++ri) {
        // Only the order of creation is reversed. Position and value both use r, so a given value
        // stays at the same place in the grid: with ten rows the first pass builds row 9, which
        // carries the maximum.
        const int r = dP.flag ? nY - 1 - ri : ri;
        for (int ki = 0; ki < nX; ++ki) {
            const int k = dQ.flag ? nX - 1 - ki : ki;
            // The rectangle takes half sizes and is moved by its centre, so neighbours are one
            // cell plus one gap apart: cells 5 wide with a gap of 0.3 are centred at 0, 5.3 and
            // 10.6.
            auto cell = std::make_unique<RectShape>(sX / 2.0f, sY / 2.0f);
            cell->SetTransform(Matrix2x3::FromTranslation(Point2((g + sX) * float(k) * mx, (g + sY) * float(r) * my)));
            std::unique_ptr<CutSetting> setting = CopyMaterial(cellMaterial, n++);
            // Cells are output even if the material they are copied from has its output switched
            // off; texts and border keep their material's choice.
            setting->doOutput = true;
            // The row value is written before the column value, so if both axes name the same
            // parameter the column value is the one that stays.
            SetTestParameter(*setting, p, valueAt(yMin, yMax, nY, r));
            SetTestParameter(*setting, q, valueAt(xMin, xMax, nX, k));
            // The pointer stays valid after the move below, as moving a unique_ptr does not move
            // the setting it owns.
            cell->layer = setting.get();
            generated.push_back(std::move(setting));
            grid->AddChild(std::move(cell), false);
        }
    }

    // One setting serves all the texts, numbered after the last cell so that its priority follows
    // theirs.
    std::unique_ptr<CutSetting> labels = CopyMaterial(textMaterial, n++);
    if (isGalvo && labels->HasFill())
        labels->GetSubLayer().floodFill = true;
    CutSetting* text = labels.get();
    generated.push_back(std::move(labels));
    // A quarter turn for the column values and the row title. Mirroring one axis reverses the
    // sense of rotation, so the sign flips; with both mirrored the two signs cancel out.
    const float a = -1.5707964f * mx * my;
    const auto insert = [this](std::unique_ptr<Shape> s) { grid->InsertChildAfter(std::move(s), nullptr, false); };
    // Picks the decimals for one axis. Distances get two more when units.mode is above 1, and a
    // parameter without decimals gets one when its range is below 10, so that close steps do not
    // print alike: 1 to 4 prints as 1.0 to 4.0, while 100 to 1000 stays whole.
    const auto decimalsFor = [&](const MaterialTestParam& d, float lo, float hi) {
        int decimals = d.decimals + ((d.unitKind == 1 && units.mode > 1) ? 2 : 0);
        if (decimals == 0 && std::fabs(lo - hi) < 10.0f)
            decimals = 1;
        return decimals;
    };

    // Value labels sit three quarters of a cell from the centre of the first row or column, a
    // quarter beyond its edge. They use valueAt with the same index as the cells, so each label
    // names what was written into its row or column.
    const int xDecimals = decimalsFor(dQ, xMin, xMax);
    for (int k = 0; k < nX; ++k)
        insert(Label(Fixed(double(valueAt(xMin, xMax, nX, k)), xDecimals), text, 0.75f * sX, 2, 1, a, 1, 0.75f,
                     (g + sX) * float(k) * mx, -0.75f * sY * my));
    const int yDecimals = decimalsFor(dP, yMin, yMax);
    for (int r = 0; r < nY; ++r)
        insert(Label(Fixed(double(valueAt(yMin, yMax, nY, r)), yDecimals), text, 0.75f * sY, 2, 1, 0, 0.75f, 1,
                     -0.75f * sX * mx, (g + sY) * float(r) * my));

    // These bounds already include the value labels, so the axis titles land outside them.
    Rect2 b = grid->GetBounds();
    // The cap keeps texts from growing with large cells: 5 x 5 cells on a galvo give 0.75 * 3 =
    // 2.25, not 3.75.
    const float t = 0.75f * std::min({sX, sY, cap});
    const auto titleOf = [&](const MaterialTestParam& d) {
        const QString suffix = unitSuffix[size_t(std::clamp(d.unitKind, 0, 5))];
        return suffix.isEmpty() ? d.label : d.label + QStringLiteral(" (") + suffix + QLatin1Char(')');
    };
    // Middle of the cells alone, without the labels: three columns of 5 with a gap of 0.3 give
    // 5.3, the centre of the second.
    const float midX = mx * (g + sX) * float(nX - 1) * 0.5f;
    insert(Label(titleOf(dQ), text, t, 1, 0, 0, 1, 1, midX, mirrorY ? b.y + b.h + g : b.y - g));
    insert(Label(titleOf(dP), text, t, 1, 2, a, 1, 1, mirrorX ? b.x + b.w + g : b.x - g,
                 (g + sY) * float(nY - 1) * 0.5f * my));

    // The summary of the parameters on neither axis, from the cell material.
    const SubLayer cellSub = cellMaterial ? cellMaterial->GetSubLayerCopy() : SubLayer();
    QStringList items;
    for (int id = 0; id < params; ++id) {
        if (id == p || id == q)
            continue;
        float value = 0;
        bool listed = true;
        // Converts from stored to shown units, the reverse of SetTestParameter, so 20000 Hz is
        // listed as 20. Parameters that the device or the material does not use are dropped
        // through `listed`.
        switch (id) {
        case Speed: value = cellSub.speed * units.speedFactor; break;
        case Power: value = cellSub.maxPower; listed = !fixedPower; break;
        case Interval:
            value = cellSub.interval * units.distanceFactor;
            listed = cellMaterial && cellMaterial->HasAnyFill();
            break;
        case Passes: value = float(cellSub.numPasses); break;
        case Frequency:
            value = float(cellSub.frequency) / 1000.0f;
            listed = protocol && protocol->SupportsFrequency();
            break;
        case QPulse: value = cellSub.QPulseWidth; listed = protocol && protocol->SupportsQPulseWidth(); break;
        default: break;
        }
        if (!listed)
            continue;
        const MaterialTestParam& d = table[size_t(id)];
        const QString suffix = unitSuffix[size_t(std::clamp(d.unitKind, 0, 5))];
        QString item = d.label + QStringLiteral(":  ") + Fixed(double(value), d.decimals);
        if (!suffix.isEmpty())
            item += QLatin1Char(' ') + suffix;
        items << item;
    }
    // Galvo: two items to a line; other devices: the first alone, the rest
    // on the second line, two blanks apart.
    QString summary;
    // Four items come out on a galvo as two lines of two, elsewhere as one item followed by a line
    // of three.
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) {
            const bool breakHere = isGalvo ? (i % 2 == 0) : (i == 1);
            summary += breakHere ? QStringLiteral("\n") : QStringLiteral("  ");
        }
        summary += items[i];
    }
    insert(Label(summary, text, t, 1, 2, 0, 0.8f, 1, midX, mirrorY ? b.y - 1.5f * g : b.y + b.h + 1.5f * g));

    // Read again so that the title clears the summary, whose height depends on its number of
    // lines. The bounds are read once more after the title so that the border encloses it too.
    b = grid->GetBounds();
    const QString title = ui->leTitle->text().trimmed();
    if (!title.isEmpty())
        insert(Label(title, text, t, 1, 2, 0, 0.8f, 1, midX, mirrorY ? b.y - 2.5f * g : b.y + b.h + 2.5f * g));
    b = grid->GetBounds();

    std::unique_ptr<CutSetting> borderSetting = CopyMaterial(borderMaterial, n);
    // This rectangle gives the border its size and is also used for the centring and the displayed
    // output size, so the three agree.
    Rect2 r = b;
    r.Inflate(3);
    auto border = std::make_unique<RectShape>(r.w / 2.0f, r.h / 2.0f);
    border->SetTransform(Matrix2x3::FromTranslation(Point2(r.x + r.w / 2.0f, r.y + r.h / 2.0f)));
    border->layer = borderSetting.get();
    generated.push_back(std::move(borderSetting));
    grid->AddChild(std::move(border), false);

    // Moves the border's centre to the requested centre: if it was built around (5, 4) and (100,
    // 100) is wanted, the shift is (95, 96).
    grid->SetTransform(Matrix2x3::FromTranslation(Point2(cx - (r.x + r.w / 2.0f), cy - (r.y + r.h / 2.0f))));

    const int decimals = units.mode <= 1 ? 1 : 3;
    ui->lblOutputSize->setText(tr("Output Size:") + QLatin1Char(' ') +
                               Fixed(double(r.w * units.distanceFactor), decimals) + QStringLiteral(" x ") +
                               Fixed(double(r.h * units.distanceFactor), decimals) + QLatin1Char(' ') +
                               units.distanceLabel);
}

// Sends the grid through the normal output path with three preferences and two check boxes
// switched off, then puts them back. The hook has to be done with these options when it returns,
// because they are restored right after it.
void MaterialTest_Galvo::RunTestJob(const Rect2& bounds, int mode)
{
    if (!grid)
        return;
    PreferenceValues* prefs = Prefs();
    const bool simple = prefs && prefs->SimpleMode;
    const bool optimize = prefs && prefs->Optimize_OptimizeCuts;
    const bool position = prefs && prefs->ShowLaserPosition;
    if (prefs)
        prefs->SimpleMode = prefs->Optimize_OptimizeCuts = prefs->ShowLaserPosition = false;
    // Each hook returns the state it replaced, which is kept for the restore below. An unset hook
    // is skipped in both places.
    const bool cutSelected = hooks.setCutSelectedChecked ? hooks.setCutSelectedChecked(false) : false;
    const bool optimizeBox = hooks.setOptimizeChecked ? hooks.setOptimizeChecked(false) : false;

    // The list only borrows the group; the dialog keeps ownership, so the grid must not be rebuilt
    // while the hook is using it.
    QList<Shape*> shapes{grid.get()};
    if (hooks.outputShapeList)
        hooks.outputShapeList(shapes, bounds, mode, this);

    if (prefs) {
        prefs->SimpleMode = simple;
        prefs->Optimize_OptimizeCuts = optimize;
        prefs->ShowLaserPosition = position;
    }
    if (hooks.setCutSelectedChecked)
        hooks.setCutSelectedChecked(cutSelected);
    if (hooks.setOptimizeChecked)
        hooks.setOptimizeChecked(optimizeBox);
}

void MaterialTest_Galvo::BuildAndRunTestJob(int mode)
{
    // The grid is rebuilt for each run, so the job follows the current widget values. The bounds
    // are taken afterwards and include the move to the chosen centre.
    BuildTestGrid();
    RunTestJob(grid->GetBounds(), mode);
}

// ---- presets --------------------------------------------------------------------

QString MaterialTest_Galvo::PresetFault(const QJsonValue& value) { return MaterialTestPresetFault(value); }

namespace {

// The presets of a root value that can be used; the others are logged.
QJsonObject UsablePresets(const QVariant& root, const QString& path)
{
    QStringList skipped;
    const QJsonObject usable = UsableMaterialTestPresets(root, &skipped);
    for (const QString& line : skipped)
        qDebug().noquote() << QStringLiteral("Material test preset in %1 skipped: %2").arg(path, line);
    return usable;
}

} // namespace

// Reads both preset files. The result speaks only for the user file; trouble with the built-in one
// is just logged.
bool MaterialTest_Galvo::LoadPresets()
{
    RegisterMaterialTestResources();
    // A compiled-in resource is no regular file: it is read here and parsed.
    QFile builtIn(builtInFile.path);
    // Cleared first, so that a failed open leaves no tree from an earlier load to be taken for a
    // fresh one.
    builtInFile.root = QVariant();
    if (!builtIn.open(QIODevice::ReadOnly))
        builtInFile.errorText = QStringLiteral("Unable to open file: %1").arg(builtInFile.path);
    else if (!builtInFile.Parse(builtIn.readAll()))
        builtInFile.root = QVariant();
    if (builtInFile.root.type() == QVariant::Map) {
        builtInPresets = UsablePresets(builtInFile.root, builtInFile.path);
    } else {
        qDebug() << "Failed to load Image Presets.";
        qDebug().noquote() << builtInFile.errorText;
    }
    // A file that does not parse keeps no tree from an earlier load.
    userFile.root = QVariant();
    const bool read = userFile.Load() && userFile.root.isValid();
    // A user file that does not exist is not logged; it simply yields no user presets.
    if (!read && QFile::exists(userFile.path))
        qDebug().noquote() << QStringLiteral("Material test presets not read: %1").arg(userFile.errorText);
    if (userFile.root.type() != QVariant::Map)
        userFile.root = QVariantMap();
    userPresets = UsablePresets(userFile.root, userFile.path);
    return read;
}

// Reloads both files and fills the box. The item data tells the entries apart: false for a
// heading, true for a built-in preset, the name itself for a user preset, and nothing for the
// blank first line.
void MaterialTest_Galvo::UpdatePresetList()
{
    LoadPresets();
    QComboBox* box = ui->cmbPreset;
    box->clear();
    box->addItem(QString());
    box->addItem(QStringLiteral("-----Built-In Presets-----"), false);
    for (const QString& name : builtInPresets.keys())
        box->addItem(name, true);
    box->addItem(QStringLiteral("-------User Presets-------"), false);
    for (const QString& name : userPresets.keys())
        box->addItem(name, name);
}

// Writes the whole file from userPresets, so callers change that object first and then save. The
// error text is filled only on failure and may be null.
bool MaterialTest_Galvo::SaveUserPresets(QString* errorText)
{
    userFile.root = userPresets.toVariantMap();
    const bool ok = userFile.Save();
    if (!ok && errorText)
        *errorText = userFile.errorText;
    return ok;
}

// Turns a list position into a parameter id; a position outside the list, including the -1 for an
// unusable number, gives -1.
int MaterialTest_Galvo::ParamAt(QComboBox* box, int position) const
{
    if (position < 0 || position >= box->count())
        return -1;
    return box->itemData(position).toInt();
}

QJsonObject MaterialTest_Galvo::CurrentPreset() const
{
    QJsonObject preset;
    preset.insert(QStringLiteral("XCount"), ui->sbXCount->value());
    preset.insert(QStringLiteral("YCount"), ui->sbYCount->value());
    preset.insert(QStringLiteral("XParam"), ui->cbXParam->currentIndex());
    preset.insert(QStringLiteral("YParam"), ui->cbYParam->currentIndex());
    // The position alone names another parameter on a device with another
    // list; the id does not.
    preset.insert(QStringLiteral("XParamId"), ui->cbXParam->currentData().toInt());
    preset.insert(QStringLiteral("YParamId"), ui->cbYParam->currentData().toInt());
    const DisplayUnits& units = CurrentDisplayUnits();
    // Speed and interval are stored in base units, so a preset keeps its meaning when the display
    // units change: with a speedFactor of 60, a shown 6000 is stored as 100. Other values are
    // stored as shown.
    const auto stored = [&units](int id, double shown) {
        if (id == Speed)
            return shown / double(units.speedFactor);
        if (id == Interval)
            return shown / double(units.distanceFactor);
        return shown;
    };
    const int x = ui->cbXParam->currentData().toInt(), y = ui->cbYParam->currentData().toInt();
    preset.insert(QStringLiteral("XMin"), stored(x, ui->sbXMin->value()));
    preset.insert(QStringLiteral("XMax"), stored(x, ui->sbXMax->value()));
    preset.insert(QStringLiteral("YMin"), stored(y, ui->sbYMin->value()));
    preset.insert(QStringLiteral("YMax"), stored(y, ui->sbYMax->value()));
    preset.insert(QStringLiteral("XSize"), ui->sbXSize->value());
    preset.insert(QStringLiteral("YSize"), ui->sbYSize->value());
    return preset;
}

// Puts a preset into the widgets, one axis at a time. A key that is absent leaves its widget
// alone, except that choosing a parameter first resets that axis to the parameter's default range.
void MaterialTest_Galvo::ApplyPresetValues(const QJsonObject& preset)
{
    // Checked before any widget is touched, so a faulty preset is refused whole and not applied
    // halfway.
    if (!PresetFault(preset).isEmpty())
        return;
    loading = true;
    const DisplayUnits& units = CurrentDisplayUnits();
    const MaterialTestParamTable table = Descriptors(galvo);
    struct Axis {
        const char* name;
        QComboBox* param;
        QSpinBox* count;
        QDoubleSpinBox *min, *max, *size;
    };
    for (const Axis& axis : {Axis{"X", ui->cbXParam, ui->sbXCount, ui->sbXMin, ui->sbXMax, ui->sbXSize},
                             Axis{"Y", ui->cbYParam, ui->sbYCount, ui->sbYMin, ui->sbYMax, ui->sbYSize}}) {
        // Joins axis and field, so that "X" and "Count" give the key XCount and one loop body
        // serves both axes.
        const auto key = [&axis](const char* field) { return QLatin1String(axis.name) + QLatin1String(field); };
        if (preset.contains(key("Count")))
            axis.count->setValue(std::clamp(int(preset.value(key("Count")).toDouble()), 1, 40));
        if (preset.contains(key("Size")))
            axis.size->setValue(std::clamp(preset.value(key("Size")).toDouble(), axis.size->minimum(),
                                           axis.size->maximum()));
        // Whole numbers in a small range only: anything else names no
        // parameter (and would not convert to int safely).
        const auto small = [](const QJsonValue& v) {
            // A value that is not a number reads as -1 and is refused, as are 2.5 and 64.
            const double d = v.toDouble(-1);
            return (d >= 0 && d < 64 && d == std::floor(d)) ? int(d) : -1;
        };
        // The id wins over the position. A preset with only a position is read against this
        // device's own list.
        int id = -1;
        if (preset.contains(key("ParamId")))
            id = small(preset.value(key("ParamId")));
        else if (preset.contains(key("Param")))
            id = ParamAt(axis.param, small(preset.value(key("Param"))));
        const int position = axis.param->findData(id);
        // An id this device does not offer leaves the axis as it is.
        if (position < 0)
            continue;
        axis.param->setCurrentIndex(position);
        const MaterialTestParam& d = table[size_t(id)];
        // Has to come before the minimum and maximum are set, because it replaces the limits and
        // writes the default values into both boxes.
        SetupParamRange(d, axis.min, axis.max);
        // Limits the stored value in base units and only then converts it for display, the
        // opposite way to CurrentPreset. On a galvo a stored speed of 20000 is cut to 10000 before
        // the factor is applied.
        const auto shown = [&](double v) {
            v = std::clamp(v, double(d.minimum), double(d.maximum));
            if (d.unitKind == 0)
                return v * double(units.speedFactor);
            if (d.unitKind == 1)
                return v * double(units.distanceFactor);
            return v;
        };
        if (preset.contains(key("Min")))
            axis.min->setValue(shown(preset.value(key("Min")).toDouble()));
        if (preset.contains(key("Max")))
            axis.max->setValue(shown(preset.value(key("Max")).toDouble()));
    }
    loading = false;
}
