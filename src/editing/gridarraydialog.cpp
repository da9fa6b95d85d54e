#include "editing/gridarraydialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

#include "document/arrayshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"
#include "services/preferences.h"
#include "ui_gridarraydialog.h"

namespace {
// A count as the boxes take it: a division by a vanishing step gives an
// infinite or undefined quotient, which stands for "as many as fit".
int WholeCount(double value)
{
    if (!std::isfinite(value))
        return 1000000;
    return int(std::min(std::fabs(value), 1000000.0));
}

// A length from a box in display units. A box that still shows the current
// length, rounded to its decimals, keeps it: merely showing an array in
// inches must not shift its millimetre values.
float LengthFromBox(const QDoubleSpinBox* box, float current, double factor)
{
    const double shown = double(current) * factor;
    if (std::fabs(box->value() - shown) <= 0.5 * std::pow(10.0, -box->decimals()))
        return current;
    return float(box->value() / factor);
}
} // namespace

GridArrayDialog::GridArrayDialog(QWidget* parent, bool create, ArrayShape* array)
    : QDialog(parent), ui(std::make_unique<Ui::GridArrayDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    isVirtual = create || array;
    if (array) {
        editedArray = arrayShape = array;
        savedSettings = array->grid.CopySettings();
        editing = true;
    } else {
        // A new array and its preview come with the Grid Array command.
        for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (control != ui->buttonBox && !qobject_cast<QLabel*>(control))
                MarkPending(control);
        MarkPending(ui->buttonBox->button(QDialogButtonBox::Ok));
    }
    const QString unit = QStringLiteral(" ") + CurrentDisplayUnits().distanceLabel;
    for (QDoubleSpinBox* box : {ui->sbTotalWidth, ui->sbTotalHeight, ui->sbColSpacing, ui->sbRowSpacing,
                                ui->sbColShift, ui->sbRowShift})
        box->setSuffix(unit);
    ui->cbVirtualArray->setChecked(isVirtual);
    // Turning an edited virtual array into ordinary copies is not built yet.
    MarkPending(ui->cbVirtualArray);
}

GridArrayDialog::~GridArrayDialog() = default;

int GridArrayDialog::CountForTotal(double total, double space, double size, bool fromCenter)
{
    if (size == 0.0 || size >= total)
        return 1;
    const double s = space;
    if (fromCenter) {
        if (size + s > total || s == 0.0)
            return 1;
        return std::max(1, WholeCount(std::floor((std::fabs(s) + total - size) / std::fabs(s))));
    }
    if (s >= 0.0)
        return std::max(1, WholeCount(std::floor((s + total) / (s + size))));
    if (2.0 * size >= std::fabs(s)) {
        double c = std::ceil((s + total) / (s + size));
        if (std::fabs(s) > size)
            c -= 2.0;
        return std::max(1, WholeCount(c));
    }
    return std::max(1, WholeCount(std::floor((std::fabs(s) - 2.0 * size + total) / (size - total))));
}

void GridArrayDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    GatherSources(true);
    RebuildPreview();
}

bool GridArrayDialog::GatherSources(bool initial)
{
    if (initial && !editing) {
        const Preferences* prefs = AppState::Current()->preferences.get();
        ui->cbVirtualArray->setChecked(prefs && prefs->GridArray_CreateVirtual);
    }
    isVirtual = ui->cbVirtualArray->isChecked();
    if (!isVirtual || !arrayShape)
        return false;
    settings = &arrayShape->grid;
    if (arrayShape->sources.isEmpty())
        return false;
    arrayShape->Refresh(true);
    sourceBounds = arrayShape->sources.first()->GetBounds();
    for (Shape* s : qAsConst(arrayShape->sources))
        sourceBounds.IncludeRect(s->GetBounds());
    if (!initial)
        return true;
    // A box that rounds or clamps its value here must not write the form's
    // first values into the array before they were loaded from it.
    filling = true;
    for (QDoubleSpinBox* box : {ui->sbColSpacing, ui->sbRowSpacing, ui->sbColShift, ui->sbRowShift})
        SetupDistanceSpinBox(box, -3000.0f, 3000.0f, 1.0f, 3);
    filling = false;
    if (editing)
        LoadForm();
    return true;
}

void GridArrayDialog::LoadForm()
{
    const GridArray& g = *settings;
    const double f = CurrentDisplayUnits().distanceFactor;
    filling = true;
    ui->sbCols->setValue(g.numCols);
    ui->sbRows->setValue(g.numRows);
    ui->sbColSpacing->setValue(g.colSpace * f);
    ui->sbRowSpacing->setValue(g.rowSpace * f);
    ui->sbColShift->setValue(g.colShift * f);
    ui->sbRowShift->setValue(g.rowShift * f);
    ui->rbColSpaceCenters->setChecked(g.colSpaceFromCenter);
    ui->rbColSpaceEdges->setChecked(!g.colSpaceFromCenter);
    ui->rbRowSpaceCenters->setChecked(g.rowSpaceFromCenter);
    ui->rbRowSpaceEdges->setChecked(!g.rowSpaceFromCenter);
    columnMode = g.colSpaceFromCenter ? 1 : 0;
    rowMode = g.rowSpaceFromCenter ? 1 : 0;
    ui->cbColReverse->setChecked(g.colReverseDir);
    ui->cbRowReverse->setChecked(g.rowReverseDir);
    ui->cbColMirrorAltsX->setChecked(g.colXMirror);
    ui->cbColMirrorAltsY->setChecked(g.colYMirror);
    ui->cbRowMirrorAltsX->setChecked(g.rowXMirror);
    ui->cbRowMirrorAltsY->setChecked(g.rowYMirror);
    ui->cbColShiftHalf->setChecked(g.colShiftByHalf);
    ui->cbRowShiftHalf->setChecked(g.rowShiftByHalf);
    ui->cbRandomOrientation->setChecked(g.randomRotation);
    ui->sbRandomSeed->setValue(g.randomSeed);
    ui->cbIncVariableText->setChecked(g.incVariableText);
    ui->sbVariableInc->setValue(g.incAmount);
    // The state slots do not run while filling: the enabling follows here.
    ui->sbColShift->setEnabled(!g.colShiftByHalf);
    ui->sbRowShift->setEnabled(!g.rowShiftByHalf);
    ui->sbRandomSeed->setEnabled(g.randomRotation);
    ui->sbVariableInc->setEnabled(g.incVariableText);
    const Preferences* prefs = AppState::Current()->preferences.get();
    ui->cbSelectResults->hide();
    ui->cbGroupResults->hide();
    ui->cbSelectResults->setChecked(!prefs || prefs->GridArray_SelectResults);
    ui->cbGroupResults->setChecked(!prefs || prefs->GridArray_GroupResults);
    filling = false;
}

void GridArrayDialog::on_GridArrayDialog_cancelled()
{
    if (isVirtual && arrayShape)
        arrayShape->grid.ClearCopies();
}

void GridArrayDialog::RebuildPreview()
{
    if (filling)
        return;
    on_GridArrayDialog_cancelled();
    if (!isVirtual || !arrayShape || !settings || arrayShape->sources.isEmpty())
        return;
    const double f = CurrentDisplayUnits().distanceFactor;
    GridArray& g = *settings;
    g.numCols = ui->sbCols->value();
    g.numRows = ui->sbRows->value();
    g.colSpace = LengthFromBox(ui->sbColSpacing, g.colSpace, f);
    g.rowSpace = LengthFromBox(ui->sbRowSpacing, g.rowSpace, f);
    g.colShift = LengthFromBox(ui->sbColShift, g.colShift, f);
    g.rowShift = LengthFromBox(ui->sbRowShift, g.rowShift, f);
    g.colSpaceFromCenter = ui->rbColSpaceCenters->isChecked();
    g.rowSpaceFromCenter = ui->rbRowSpaceCenters->isChecked();
    g.colReverseDir = ui->cbColReverse->isChecked();
    g.rowReverseDir = ui->cbRowReverse->isChecked();
    g.colXMirror = ui->cbColMirrorAltsX->isChecked();
    g.colYMirror = ui->cbColMirrorAltsY->isChecked();
    g.rowXMirror = ui->cbRowMirrorAltsX->isChecked();
    g.rowYMirror = ui->cbRowMirrorAltsY->isChecked();
    g.colShiftByHalf = ui->cbColShiftHalf->isChecked();
    g.rowShiftByHalf = ui->cbRowShiftHalf->isChecked();
    g.randomRotation = ui->cbRandomOrientation->isChecked();
    g.randomSeed = ui->sbRandomSeed->value();
    g.incVariableText = ui->cbIncVariableText->isChecked();
    g.incAmount = ui->sbVariableInc->value();

    arrayShape->MarkGeometryDirty();
    arrayShape->Refresh(true);
    const Rect2 size = arrayShape->GetBounds();
    if (totalsFollow) {
        const QSignalBlocker blockWidth(ui->sbTotalWidth);
        const QSignalBlocker blockHeight(ui->sbTotalHeight);
        ui->sbTotalWidth->setValue(size.w * f);
        ui->sbTotalHeight->setValue(size.h * f);
    }
    const QString unit = CurrentDisplayUnits().distanceLabel;
    ui->lblTotalSize->setText(tr("Total Size: %1 %3 x %2 %3  (Count: %4)")
                                  .arg(QString::number(size.w * f), QString::number(size.h * f), unit,
                                       QString::number(qint64(g.numRows) * g.numCols)));
    SendLaserEvent(LaserEventId::Redraw);
}

void GridArrayDialog::CountsFromTotals()
{
    if (filling || !settings)
        return;
    const GridArray& g = *settings;
    const double f = CurrentDisplayUnits().distanceFactor;
    double width = ui->sbTotalWidth->value() / f;
    if (g.rowShift > 0)
        width -= g.rowShift;
    double height = ui->sbTotalHeight->value() / f;
    if (g.colShift > 0)
        height -= g.colShift;
    const int cols = CountForTotal(width, g.colSpace, sourceBounds.w, g.colSpaceFromCenter);
    const int rows = CountForTotal(height, g.rowSpace, sourceBounds.h, g.rowSpaceFromCenter);
    {
        const QSignalBlocker blockCols(ui->sbCols);
        const QSignalBlocker blockRows(ui->sbRows);
        ui->sbCols->setValue(cols);
        ui->sbRows->setValue(rows);
    }
    // The total boxes keep what the user typed while the preview follows.
    totalsFollow = false;
    RebuildPreview();
    totalsFollow = true;
}

void GridArrayDialog::SetSpacingMode(bool columns, int mode)
{
    int& current = columns ? columnMode : rowMode;
    if (mode == current)
        return;
    current = mode;
    QDoubleSpinBox* box = columns ? ui->sbColSpacing : ui->sbRowSpacing;
    // The gap between the shapes stays: centre to centre adds one extent.
    const double d = (columns ? sourceBounds.w : sourceBounds.h) * CurrentDisplayUnits().distanceFactor;
    filling = true;
    box->setValue(mode == 1 ? box->value() + d : box->value() - d);
    filling = false;
    RebuildPreview();
}

void GridArrayDialog::RestoreSavedSettings()
{
    if (!editedArray)
        return;
    editedArray->grid = savedSettings;
    editedArray->Refresh(true);
    editedArray->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::Redraw);
}

void GridArrayDialog::accept()
{
    if (isVirtual && settings && settings->numRows == 1 && settings->numCols == 1) {
        const QString text =
            editing ? tr("A virtual array cannot be of 1x1 size.\nIf you continue, the virtual array will be "
                         "removed.\nAre you sure you want to continue?\nClick Yes to continue and remove.\nClick "
                         "No to return and alter the size.")
                    : tr("A virtual array cannot be of 1x1 size.\nIf you continue, no virtual array will be "
                         "created.\nAre you sure you want to continue?\nClick Yes to cancel array creation.\nClick "
                         "No to return and alter the size.");
        if (!MessageBoxWarning(tr("Invalid virtual array size"), text, true, false, this))
            return;
    }
    if (Preferences* prefs = AppState::Current()->preferences.get()) {
        const double f = CurrentDisplayUnits().distanceFactor;
        prefs->GridArray_BetweenCentersX = ui->rbColSpaceCenters->isChecked();
        prefs->GridArray_BetweenCentersY = ui->rbRowSpaceCenters->isChecked();
        prefs->GridArray_XSpace = float(ui->sbColSpacing->value() / f);
        prefs->GridArray_YSpace = float(ui->sbRowSpacing->value() / f);
        prefs->GridArray_XReverse = ui->cbColReverse->isChecked();
        prefs->GridArray_YReverse = ui->cbRowReverse->isChecked();
        prefs->GridArray_CreateVirtual = ui->cbVirtualArray->isChecked();
        prefs->GridArray_XShiftByHalf = ui->cbColShiftHalf->isChecked();
        prefs->GridArray_YShiftByHalf = ui->cbRowShiftHalf->isChecked();
        prefs->GridArray_RandomOrientation = ui->cbRandomOrientation->isChecked();
        prefs->GridArray_RandomSeed = ui->sbRandomSeed->value();
        if (!editing) {
            prefs->GridArray_SelectResults = ui->cbSelectResults->isChecked();
            prefs->GridArray_GroupResults = ui->cbGroupResults->isChecked();
        }
    }
    PostLaserEvent(LaserEventId::StoreSettings);
    QDialog::accept();
}

// ---- form reactions ---------------------------------------------------------

void GridArrayDialog::on_sbCols_valueChanged(int) { RebuildPreview(); }
void GridArrayDialog::on_sbTotalWidth_valueChanged(double) { CountsFromTotals(); }
void GridArrayDialog::on_sbColSpacing_valueChanged(double) { RebuildPreview(); }
void GridArrayDialog::on_rbColSpaceCenters_clicked(bool checked) { SetSpacingMode(true, checked ? 1 : 0); }
void GridArrayDialog::on_rbColSpaceEdges_clicked(bool checked) { SetSpacingMode(true, checked ? 0 : 1); }
void GridArrayDialog::on_cbColReverse_clicked() { RebuildPreview(); }
void GridArrayDialog::on_cbColMirrorAltsX_clicked() { RebuildPreview(); }
void GridArrayDialog::on_cbColMirrorAltsY_clicked() { RebuildPreview(); }
void GridArrayDialog::on_sbRows_valueChanged(int) { RebuildPreview(); }
void GridArrayDialog::on_sbTotalHeight_valueChanged(double) { CountsFromTotals(); }
void GridArrayDialog::on_sbRowSpacing_valueChanged(double) { RebuildPreview(); }
void GridArrayDialog::on_rbRowSpaceCenters_clicked(bool checked) { SetSpacingMode(false, checked ? 1 : 0); }
void GridArrayDialog::on_rbRowSpaceEdges_clicked(bool checked) { SetSpacingMode(false, checked ? 0 : 1); }
void GridArrayDialog::on_cbRowReverse_clicked() { RebuildPreview(); }
void GridArrayDialog::on_cbRowMirrorAltsX_clicked() { RebuildPreview(); }
void GridArrayDialog::on_cbRowMirrorAltsY_clicked() { RebuildPreview(); }
void GridArrayDialog::on_sbColShift_valueChanged(double) { RebuildPreview(); }
void GridArrayDialog::on_sbRowShift_valueChanged(double) { RebuildPreview(); }

void GridArrayDialog::on_cbIncVariableText_clicked(bool checked)
{
    ui->sbVariableInc->setEnabled(checked);
    RebuildPreview();
}

void GridArrayDialog::on_sbVariableInc_valueChanged(int) { RebuildPreview(); }

void GridArrayDialog::on_cbColShiftHalf_stateChanged(int state)
{
    ui->sbColShift->setEnabled(state == Qt::Unchecked);
    RebuildPreview();
}

void GridArrayDialog::on_cbRowShiftHalf_stateChanged(int state)
{
    ui->sbRowShift->setEnabled(state == Qt::Unchecked);
    RebuildPreview();
}

void GridArrayDialog::on_cbRandomOrientation_stateChanged(int state)
{
    ui->sbRandomSeed->setEnabled(state == Qt::Checked);
    RebuildPreview();
}

void GridArrayDialog::on_sbRandomSeed_valueChanged(int) { RebuildPreview(); }
