/*
 * Turns the form into a live grid of repeated shapes. Showing the window picks the sources and
 * loads the boxes; from then on a changed box runs RebuildPreview, which drops the previous
 * copies, writes the form into the generator behind `settings` and lays it out again. That pointer
 * leads either into the array shape's own grid or to `ownGrid`, so GatherSources has to run before
 * a rebuild has an effect and again after the mode changes. Typed totals go the other way, through
 * CountForTotal into the count boxes. `filling` and `totalsFollow` keep the two directions from
 * feeding each other.
 */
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
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "services/preferences.h"
#include "ui_gridarraydialog.h"

namespace {
// A count as the boxes take it: a division by a vanishing step gives an
// infinite or undefined quotient, which stands for "as many as fit".
int WholeCount(double value)
{
    // The cap keeps the conversion to int in range. The sign is dropped because some quotients in
    // CountForTotal come out negative for negative spacings while their size is the count.
    if (!std::isfinite(value))
        return 1000000;
    return int(std::min(std::fabs(value), 1000000.0));
}

// A length from a box in display units. A box that still shows the current
// length, rounded to its decimals, keeps it: merely showing an array in
// inches must not shift its millimetre values.
float LengthFromBox(const QDoubleSpinBox* box, float current, double factor)
{
    // With three decimals the tolerance is 0.0005. For example, 10 mm is 0.3937 inch and shows as
    // 0.394; the difference of 0.0003 is within it, so 10 mm stays, where converting back would
    // give 10.008 mm.
    const double shown = double(current) * factor;
    if (std::fabs(box->value() - shown) <= 0.5 * std::pow(10.0, -box->decimals()))
        return current;
    return float(box->value() / factor);
}
} // namespace

// Binds to the given array, or puts an empty temporary one into the document for the form to fill.
// Without an array and without a document `arrayShape` stays null, which the other methods check
// for.
GridArrayDialog::GridArrayDialog(QWidget* parent, bool create, ArrayShape* array)
    : QDialog(parent), ui(std::make_unique<Ui::GridArrayDialog>())
{
    // setupUi also connects the on_... slots by name. Until GatherSources has set `settings`, a
    // rebuild they trigger stops before it reads the form.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    isVirtual = create || array;
    AppState* app = AppState::Current();
    if (array) {
        editedArray = arrayShape = array;
        // Taken before the form can write into the array's grid, as a rebuild overwrites that grid
        // directly. RestoreSavedSettings depends on this copy.
        savedSettings = array->grid.CopySettings();
        editing = true;
    } else if (app->document) {
        auto made = std::make_unique<ArrayShape>();
        const Preferences* prefs = app->preferences.get();
        made->mirrorX = prefs && prefs->MirrorX;
        made->mirrorY = prefs && prefs->MirrorY;
        arrayShape = made.get();
        // The document owns the array from here on; `arrayShape` is a plain pointer, so later uses
        // check ArrayInDesign before they clear or remove it.
        app->document->AddShape(std::move(made), false);
    }
    const QString unit = QStringLiteral(" ") + CurrentDisplayUnits().distanceLabel;
    for (QDoubleSpinBox* box : {ui->sbTotalWidth, ui->sbTotalHeight, ui->sbColSpacing, ui->sbRowSpacing,
                                ui->sbColShift, ui->sbRowShift})
        box->setSuffix(unit);
    // setChecked emits no clicked signal, so the mode slot does not run here. For a new array
    // GatherSources replaces this state with the stored preference when the window is shown.
    ui->cbVirtualArray->setChecked(isVirtual);
}

GridArrayDialog::~GridArrayDialog()
{
    // An edited array that is still held loses its generated copies here but stays in the
    // document. A caller that wants them kept calls ReleaseArray first, which nulls the pointer.
    on_GridArrayDialog_cancelled();
    DiscardTemporaryArray();
}

int GridArrayDialog::CountForTotal(double total, double space, double size, bool fromCenter)
{
    // A total that does not exceed one source has room for one cell. This also catches a total
    // that turned zero or negative after CountsFromTotals took a shift off it.
    if (size == 0.0 || size >= total)
        return 1;
    const double s = space;
    // A spacing that cancels the size between edges puts every cell on the
    // first: there is no step to count.
    if (!fromCenter && s + size == 0.0)
        return 1;
    // From centre to centre, n cells span size + (n - 1) * |s|. With total 100, size 10 and
    // spacing 30 the quotient is (30 + 100 - 10) / 30 = 4, and four cells do span 10 + 3 * 30 =
    // 100.
    if (fromCenter) {
        if (size + s > total || s == 0.0)
            return 1;
        return std::max(1, WholeCount(std::floor((std::fabs(s) + total - size) / std::fabs(s))));
    }
    // Between edges, n cells span n * size + (n - 1) * s. With total 100, size 10 and gap 5 that
    // gives 105 / 15 = 7 cells: 70 of shapes and 30 of gaps.
    if (s >= 0.0)
        return std::max(1, WholeCount(std::floor((s + total) / (s + size))));
    // Overlapping cells. With total 100 and size 10, a spacing of -5 gives 95 / 5 = 19. At -15 the
    // step itself is negative: 85 / -5 = -17, less 2 is -19, and WholeCount makes it 19, which
    // fits since 18 steps of 5 plus 10 is 100.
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
    // Needed even after the form was loaded: LoadForm suppresses rebuilds, and loading preferences
    // signals nothing where a box already had the value. A failed gathering needs no check here,
    // since the rebuild tests the sources itself.
    RebuildPreview();
}

// Chooses the generator and the sources for the current mode and measures their common bounds;
// returns false when there is nothing to repeat. `initial` also loads the form, while a later mode
// change passes false and so keeps what the user has entered.
bool GridArrayDialog::GatherSources(bool initial)
{
    AppState* app = AppState::Current();
    if (initial && !editing) {
        const Preferences* prefs = app->preferences.get();
        ui->cbVirtualArray->setChecked(prefs && prefs->GridArray_CreateVirtual);
        ui->cbGroupResults->setEnabled(!ui->cbVirtualArray->isChecked());
        ui->cbSelectResults->setEnabled(!ui->cbVirtualArray->isChecked());
    }
    isVirtual = ui->cbVirtualArray->isChecked();
    const QVector<Shape*> selection =
        app->selection ? app->selection->GetSelectionList().Shapes() : QVector<Shape*>();
    QVector<Shape*>* sources = nullptr;
    if (isVirtual) {
        if (!arrayShape)
            return false;
        settings = &arrayShape->grid;
        // Filled once: switching to ordinary copies and back finds the sources present and does
        // not add the selection a second time.
        if (!editing && arrayShape->sources.isEmpty()) {
            for (Shape* shape : selection)
                arrayShape->AddSource(shape, true, false);
        }
        if (arrayShape->sources.isEmpty())
            return false;
        arrayShape->Refresh(true);
        sources = &arrayShape->sources;
    } else {
        settings = &ownGrid;
        const Preferences* prefs = app->preferences.get();
        ownGrid.mirrorXState = prefs && prefs->MirrorX;
        ownGrid.mirrorYState = prefs && prefs->MirrorY;
        // When an edited array is switched to ordinary copies, its own sources are repeated and
        // the selection is ignored.
        ownGrid.sources = editing && editedArray ? editedArray->sources : selection;
        if (ownGrid.sources.isEmpty())
            return false;
        sources = &ownGrid.sources;
    }
    // The checks above guarantee a first source. The union of the bounds is the size of one cell,
    // used for the counts and for converting the spacing between its two modes.
    sourceBounds = sources->first()->GetBounds();
    for (Shape* s : qAsConst(*sources))
        sourceBounds.IncludeRect(s->GetBounds());
    if (!initial)
        return true;
    // A box that rounds or clamps its value here must not write the form's
    // first values into the array before they were loaded.
    filling = true;
    for (QDoubleSpinBox* box : {ui->sbColSpacing, ui->sbRowSpacing, ui->sbColShift, ui->sbRowShift})
        SetupDistanceSpinBox(box, -3000.0f, 3000.0f, 1.0f, 3);
    filling = false;
    if (editing)
        LoadForm();
    else
        LoadFromPreferences();
    return true;
}

// Fills the form for a new array, with default preferences when none are loaded. Counts and
// alternating mirrors are not stored, so those controls keep the state they have.
void GridArrayDialog::LoadFromPreferences()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    const Preferences defaults;
    const Preferences& p = prefs ? *prefs : defaults;
    const double f = CurrentDisplayUnits().distanceFactor;
    // Boxes that change rebuild the preview as they change.
    ui->rbColSpaceCenters->setChecked(p.GridArray_BetweenCentersX);
    ui->rbColSpaceEdges->setChecked(!p.GridArray_BetweenCentersX);
    ui->rbRowSpaceCenters->setChecked(p.GridArray_BetweenCentersY);
    ui->rbRowSpaceEdges->setChecked(!p.GridArray_BetweenCentersY);
    // Set by hand because setChecked does not run the clicked slots. A stale mode would make the
    // next click on a radio button add or subtract the source extent wrongly, or do nothing.
    columnMode = p.GridArray_BetweenCentersX ? 1 : 0;
    rowMode = p.GridArray_BetweenCentersY ? 1 : 0;
    ui->sbColSpacing->setValue(p.GridArray_XSpace * f);
    ui->sbRowSpacing->setValue(p.GridArray_YSpace * f);
    ui->cbColReverse->setChecked(p.GridArray_XReverse);
    ui->cbRowReverse->setChecked(p.GridArray_YReverse);
    ui->cbColShiftHalf->setChecked(p.GridArray_XShiftByHalf);
    ui->cbRowShiftHalf->setChecked(p.GridArray_YShiftByHalf);
    ui->sbColShift->setValue(0.0);
    ui->sbRowShift->setValue(0.0);
    ui->cbRandomOrientation->setChecked(p.GridArray_RandomOrientation);
    ui->sbRandomSeed->setValue(p.GridArray_RandomSeed);
    // stateChanged comes only with a real change, so a check box that already had the stored state
    // would leave the seed box as it was.
    ui->sbRandomSeed->setEnabled(p.GridArray_RandomOrientation);
    ui->cbSelectResults->setChecked(p.GridArray_SelectResults);
    ui->cbGroupResults->setChecked(p.GridArray_GroupResults);
}

void GridArrayDialog::LoadForm()
{
    const GridArray& g = *settings;
    const double f = CurrentDisplayUnits().distanceFactor;
    // `g` is the very generator a rebuild writes to. Without this flag the first changed box would
    // copy the old contents of all the others into it before they were read here.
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
    // The slot that normally does this listens to clicked, which setChecked does not emit.
    ui->sbVariableInc->setEnabled(g.incVariableText);
    const Preferences* prefs = AppState::Current()->preferences.get();
    // Selecting and grouping results do not apply to an array being edited. The boxes are still
    // filled, but accept leaves their preferences alone while editing.
    ui->cbSelectResults->hide();
    ui->cbGroupResults->hide();
    ui->cbSelectResults->setChecked(!prefs || prefs->GridArray_SelectResults);
    ui->cbGroupResults->setChecked(!prefs || prefs->GridArray_GroupResults);
    filling = false;
}

// Tells whether the array still stands in the current document; false for null and when the
// application state or the document has gone.
bool GridArrayDialog::ArrayInDesign(const ArrayShape* array)
{
    Document* doc = AppState::Current() ? AppState::Current()->document.get() : nullptr;
    return array && doc && doc->ContainsShape(array);
}

void GridArrayDialog::on_GridArrayDialog_cancelled()
{
    // An array that left the design (or a design that went before this
    // window) is not touched.
    if (isVirtual && ArrayInDesign(arrayShape))
        arrayShape->grid.ClearCopies();
    // Done in either mode. The copies are taken out of the document before they are destroyed, so
    // it keeps no pointer to a deleted shape.
    std::vector<std::unique_ptr<Shape>> copies = TakePreviewCopies();
    GridArray::DiscardCopies(copies);
    ownGrid.ClearCopies();
}

std::vector<std::unique_ptr<Shape>> GridArrayDialog::TakePreviewCopies()
{
    std::vector<std::unique_ptr<Shape>> out;
    Document* doc = AppState::Current() ? AppState::Current()->document.get() : nullptr;
    for (Shape* copy : qAsConst(previewCopies))
        if (doc && doc->ContainsShape(copy))
            out.push_back(doc->RemoveShape(copy, true));
    // A second call returns an empty list, so cleaning up repeatedly is harmless.
    previewCopies.clear();
    return out;
}

std::unique_ptr<ArrayShape> GridArrayDialog::TakeTemporaryArray()
{
    if (editing || !arrayShape)
        return nullptr;
    ArrayShape* array = arrayShape;
    arrayShape = nullptr;
    // `settings` may point inside this array. Left in place it would dangle once the caller
    // deletes the array, and the next rebuild would write through it.
    if (settings == &array->grid)
        settings = nullptr;
    if (!ArrayInDesign(array))
        return nullptr;
    array->grid.ClearCopies();
    std::unique_ptr<Shape> taken = AppState::Current()->document->RemoveShape(array, true);
    // The cast holds because, outside editing, `arrayShape` is the ArrayShape the constructor
    // made.
    return std::unique_ptr<ArrayShape>(static_cast<ArrayShape*>(taken.release()));
}

void GridArrayDialog::DiscardTemporaryArray()
{
    // The array is deleted when `gone` leaves scope; while editing it is null and nothing happens.
    std::unique_ptr<ArrayShape> gone = TakeTemporaryArray();
}

void GridArrayDialog::RebuildPreview()
{
    if (filling)
        return;
    // Runs before the checks below, so the old copies disappear even when there is nothing new to
    // show.
    on_GridArrayDialog_cancelled();
    if (!settings)
        return;
    if (isVirtual ? (!arrayShape || arrayShape->sources.isEmpty()) : ownGrid.sources.isEmpty())
        return;
    const double f = CurrentDisplayUnits().distanceFactor;
    GridArray& g = *settings;
    g.numCols = ui->sbCols->value();
    g.numRows = ui->sbRows->value();
    // The lengths pass in their present values, so a box that was not touched leaves the stored
    // millimetres exact.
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

    Rect2 size;
    if (isVirtual) {
        // The repeats belong to the array shape, so its cached geometry is marked stale and laid
        // out again before the bounds are read; these cover the whole grid.
        arrayShape->MarkGeometryDirty();
        arrayShape->NotifyParents();
        arrayShape->Refresh(true);
        size = arrayShape->GetBounds();
    } else {
        size = sourceBounds;
        g.GenerateCopies(false);
        std::vector<std::unique_ptr<Shape>> copies = g.TakeCopies();
        Document* doc = AppState::Current()->document.get();
        for (std::unique_ptr<Shape>& copy : copies) {
            size.IncludeRect(copy->GetBounds());
            // Recorded before the move below empties the pointer. The document then owns the copy,
            // and this list is how TakePreviewCopies finds it again.
            previewCopies.append(copy.get());
            if (doc)
                doc->AddShape(std::move(copy), true);
        }
        GridArray::DiscardCopies(copies); // none left without a document
    }
    if (totalsFollow) {
        // Without the blockers, writing the totals would call CountsFromTotals, and the result
        // would change the counts it was derived from.
        const QSignalBlocker blockWidth(ui->sbTotalWidth);
        const QSignalBlocker blockHeight(ui->sbTotalHeight);
        ui->sbTotalWidth->setValue(size.w * f);
        ui->sbTotalHeight->setValue(size.h * f);
    }
    const QString unit = CurrentDisplayUnits().distanceLabel;
    // The product is formed in 64 bits: 50000 rows by 50000 columns is 2.5 billion, more than an
    // int holds.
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
    // The shifts act crosswise: a row shift pushes rows sideways and so uses up width, a column
    // shift uses up height. For a width of 100 and a row shift of 5, the columns are counted for
    // 95.
    if (g.rowShift > 0)
        width -= g.rowShift;
    double height = ui->sbTotalHeight->value() / f;
    if (g.colShift > 0)
        height -= g.colShift;
    const int cols = CountForTotal(width, g.colSpace, sourceBounds.w, g.colSpaceFromCenter);
    const int rows = CountForTotal(height, g.rowSpace, sourceBounds.h, g.rowSpaceFromCenter);
    {
        // Setting either count would otherwise rebuild at once, with only one count updated and
        // with the typed total overwritten.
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
    // A click on the button that is already chosen also arrives here; without this return it would
    // add the extent again.
    if (mode == current)
        return;
    current = mode;
    QDoubleSpinBox* box = columns ? ui->sbColSpacing : ui->sbRowSpacing;
    // The gap between the shapes stays: centre to centre adds one extent.
    const double d = (columns ? sourceBounds.w : sourceBounds.h) * CurrentDisplayUnits().distanceFactor;
    // For sources 20 wide, a gap of 5 becomes 25 from centre to centre, and 5 again on the way
    // back. The flag holds back the rebuild of the changed box, so a single one follows below.
    filling = true;
    box->setValue(mode == 1 ? box->value() + d : box->value() - d);
    filling = false;
    RebuildPreview();
}

// Has to be called before ReleaseArray, which nulls `editedArray`. For a new array that pointer is
// null and nothing is done.
void GridArrayDialog::RestoreSavedSettings()
{
    if (!ArrayInDesign(editedArray))
        return;
    editedArray->grid = savedSettings;
    editedArray->Refresh(true);
    editedArray->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::Redraw);
}

void GridArrayDialog::accept()
{
    // One row by one column repeats nothing. No keeps the window open; Yes goes on to accept, and
    // the array itself is left to whoever handles the closing.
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
        // Preferences hold millimetres, so the display factor is divided out; LoadFromPreferences
        // multiplies it back in whatever unit is then current.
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
    // The preview stays in the document: the owner collects it afterwards with TakePreviewCopies
    // or TakeTemporaryArray, before the destructor would discard it.
    QDialog::accept();
}

// ---- form reactions ---------------------------------------------------------

void GridArrayDialog::on_sbCols_valueChanged(int) { RebuildPreview(); }
// Reached by the user's own edits, since a rebuild blocks the signal when it writes the totals.
void GridArrayDialog::on_sbTotalWidth_valueChanged(double) { CountsFromTotals(); }
void GridArrayDialog::on_sbColSpacing_valueChanged(double) { RebuildPreview(); }
// Bound to clicked and not to toggled, so loading the form does not convert a spacing that was
// already stored for its mode.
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

void GridArrayDialog::on_cbVirtualArray_clicked()
{
    const bool checked = ui->cbVirtualArray->isChecked();
    ui->cbGroupResults->setEnabled(!checked);
    ui->cbSelectResults->setEnabled(!checked);
    if (arrayShape) {
        // The array's own repeats go; the mode that is chosen shows anew.
        arrayShape->grid.numCols = 1;
        // With a grid of 1x1 the array shows no repeats beneath ordinary copies. The counts are
        // not lost: the boxes still hold them, and the rebuild writes them to the generator then
        // in use.
        arrayShape->grid.numRows = 1;
        arrayShape->Refresh(true);
    }
    // Must come before GatherSources: `isVirtual` still names the mode being left, so that mode's
    // copies are the ones cleared.
    on_GridArrayDialog_cancelled();
    GatherSources(false);
    RebuildPreview();
}

void GridArrayDialog::on_cbColShiftHalf_stateChanged(int state)
{
    // The disabled box keeps its value, and a rebuild still passes it on together with the
    // half-shift flag, so unchecking brings the typed shift back.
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
