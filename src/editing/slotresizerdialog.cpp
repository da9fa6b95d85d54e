/*
 * Converts three sizes between the form, which shows them in the user's display unit, and the
 * engine and AppState, which hold them divided by the unit's distanceFactor. SetSelection filters
 * the shapes and hands them to the engine, the first show starts the first search, and later edits
 * of a size search again. Commit asks the engine for resized copies and swaps them in through the
 * undo list. The shapes member must stay in step with what the engine was last given, because
 * Commit matches results to it by index.
 */
#include "editing/slotresizerdialog.h"

#include <QCoreApplication>
#include <QHash>
#include <QProgressDialog>
#include <QSignalBlocker>

#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "geometry/slotresizer.h"
#include "ui_slotresizerdialog.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

namespace {
// Searches compare measured sizes in steps of this much.
constexpr float kSlotComparisonStep = 0.01f;
// Restates the millimetre limits of the boxes in inches: 200 mm becomes about 7.874.
constexpr double kSlotMmPerInch = 25.4;
} // namespace

SlotResizerDialog::SlotResizerDialog(QWidget* parent, std::unique_ptr<SlotResizer> resizer)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SlotResizerDialog>())
    , engine(resizer ? std::move(resizer) : std::make_unique<SlotResizer>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const DisplayUnits& units = CurrentDisplayUnits();
    const double factor = units.distanceFactor;
    for (QLabel* l : {ui->lblOldUnits, ui->lblNewUnits, ui->lblTolUnits})
        l->setText(units.distanceLabel);
    // The boxes take their values without searching: the engine gets the
    // same values below, and has no shapes yet.
    const QSignalBlocker b1(ui->sbOldSize), b2(ui->sbNewSize), b3(ui->sbTolerance);
    if (units.mode >= 2) {
        // Decimals come first, because a spin box rounds its range and value to them. The
        // tolerance step of 0.05 mm is about 0.00197 inch, which would vanish at two decimals.
        for (QDoubleSpinBox* box : {ui->sbOldSize, ui->sbNewSize}) {
            box->setDecimals(5);
            box->setRange(0.0, 200.0 / kSlotMmPerInch);
            box->setSingleStep(0.5 / kSlotMmPerInch);
        }
        ui->sbTolerance->setDecimals(5);
        ui->sbTolerance->setRange(0.0, 5.0 / kSlotMmPerInch);
        ui->sbTolerance->setSingleStep(0.05 / kSlotMmPerInch);
    }
    // Without an AppState the dialog still opens, on built-in defaults. The ranges above are
    // already set by now, since setValue clamps to the range in force.
    AppState* app = AppState::Current();
    const float tolerance = app ? app->slotResizerTolerance : 0.1f;
    const float newSize = app ? app->slotResizerNewSize : 3.0f;
    const float oldSize = app ? app->slotResizerOldSize : 2.0f;
    ui->sbTolerance->setValue(tolerance * factor);
    ui->sbNewSize->setValue(newSize * factor);
    ui->sbOldSize->setValue(oldSize * factor);
    engine->SetTolerance(tolerance, kSlotComparisonStep);
    engine->newSize = newSize;
    engine->oldSize = oldSize;
}

SlotResizerDialog::~SlotResizerDialog()
{
    // Runs however the dialog was closed, so a cancelled dialog also leaves its values for the
    // next opening. The form is still alive here, as members are destroyed after this body.
    if (AppState* app = AppState::Current()) {
        const float factor = CurrentDisplayUnits().distanceFactor;
        app->slotResizerTolerance = float(ui->sbTolerance->value() / factor);
        app->slotResizerNewSize = float(ui->sbNewSize->value() / factor);
        app->slotResizerOldSize = float(ui->sbOldSize->value() / factor);
    }
}

void SlotResizerDialog::SetSelection(const QVector<Shape*>& list)
{
    // The list must not be the vector that Shapes() returns, since that one is emptied here before
    // the loop reads it.
    shapes.clear();
    bool groups = false, kinds = false, open = false;
    for (Shape* s : list) {
        if (!s)
            continue;
        const int type = s->GetType();
        // Groups are not searched for usable children; the whole group is left out and reported.
        if ((type != ShapeType::Path && type != ShapeType::Rect) || s->locked) {
            if (type == ShapeType::Group)
                groups = true;
            else
                kinds = true;
            continue;
        }
        shapes.append(s);
        if (!s->IsClosed())
            open = true;
    }
    if (groups || kinds || open) {
        QString text = tr("Your selection contains the following unsupported items:\n");
        if (groups)
            text += tr("- Grouped shapes") + QLatin1Char('\n');
        if (kinds)
            text += tr("- Shapes that are not paths or rectangles") + QLatin1Char('\n');
        if (open)
            text += tr("- Shapes that are not closed") + QLatin1Char('\n');
        ui->lblStatus->setText(text);
    }
    QProgressDialog progress(QCoreApplication::translate("CutBuilder", "Computing Inner/Outer shapes..."), QString(),
                             0, 1000, this);
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    // Hands the shapes over without starting a search here; callers run FindSlots afterwards.
    engine->SetShapes(shapes, &progress, 0, 1000);
}

QVector<Shape*> SlotResizerDialog::Commit()
{
    QVector<Shape*> results;
    std::vector<std::unique_ptr<Shape>> copies;
    if (!engine->ResizeSlots(results, copies))
        return {};
    // Maps each copy's address to its index, so that a result can be traced back to the unique_ptr
    // owning it.
    QHash<Shape*, size_t> owner;
    for (size_t i = 0; i < copies.size(); ++i)
        owner.insert(copies[i].get(), i);
    std::vector<std::unique_ptr<Shape>> made;
    QVector<Shape*> replaced;
    // Results run parallel to shapes. With shapes {A, B} and results {A, B2}, where copies holds
    // B2, A is skipped, B goes to replaced and B2 moves to made; the returned selection is {A,
    // B2}.
    for (int i = 0; i < results.size() && i < shapes.size(); ++i) {
        Shape* result = results[i];
        if (result == shapes[i] || !owner.contains(result))
            continue;
        replaced.append(shapes[i]);
        made.push_back(std::move(copies[owner.value(result)]));
    }
    AppState* app = AppState::Current();
    UndoList* undo = app ? app->undoList.get() : nullptr;
    // With no undo list to take them over, the new shapes are freed on return, so their pointers
    // must not be handed out.
    if (!undo)
        return {};
    undo->BeginGroup();
    undo->SetGroupName(tr("Resize Slots"));
    // The new shapes are added before they are selected, and the selection leaves the old shapes
    // before those are deleted. The group makes the three steps one for the user.
    undo->Push(std::make_unique<UndoAddNewShapes>(std::move(made), nullptr));
    undo->Push(std::make_unique<UndoChangeSelection>(results));
    undo->Push(std::make_unique<UndoDeleteShapes>(replaced, false));
    undo->EndGroup();
    return results;
}

void SlotResizerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown again, for instance after being minimised; only the first show
    // searches.
    if (firstShow) {
        firstShow = false;
        engine->FindSlots();
    }
}

void SlotResizerDialog::on_pbApply_clicked()
{
    // An Apply that changed nothing keeps the shapes, so that other sizes
    // can still be tried on them.
    const QVector<Shape*> committed = Commit();
    // The committed shapes become the working list, otherwise the next Apply would start from
    // originals that were just deleted.
    if (!committed.isEmpty())
        SetSelection(committed);
    engine->FindSlots();
}

void SlotResizerDialog::on_sbOldSize_valueChanged(double value)
{
    // Dividing undoes the constructor's multiplication. The engine needs the new size before it
    // searches.
    engine->oldSize = float(value / CurrentDisplayUnits().distanceFactor);
    engine->FindSlots();
}

void SlotResizerDialog::on_sbNewSize_valueChanged(double value)
{
    engine->newSize = float(value / CurrentDisplayUnits().distanceFactor);
    engine->FindSlots();
}

void SlotResizerDialog::on_sbTolerance_valueChanged(double value)
{
    // The comparison step stays the same whatever the tolerance or display unit.
    engine->SetTolerance(float(value / CurrentDisplayUnits().distanceFactor), kSlotComparisonStep);
    engine->FindSlots();
}

void SlotResizerDialog::on_rbSlotDepth_clicked(bool checked)
{
    // The clicked signal comes from the user's click, not from setChecked, so selecting a mode in
    // code does not reach the engine through these three slots.
    if (checked)
        engine->SetMode(SlotResizer::SlotDepth);
}

void SlotResizerDialog::on_rbSlotWidth_clicked(bool checked)
{
    if (checked)
        engine->SetMode(SlotResizer::SlotWidth);
}

void SlotResizerDialog::on_rbTabHeight_clicked(bool checked)
{
    if (checked)
        engine->SetMode(SlotResizer::TabHeight);
}
