/*
 * Simplifies the selected paths and shows the effect live in the design. Each change of the form
 * goes through Update, which undoes the previous run, reads the three tolerances, runs the
 * optimizer again and compares the counts before and after. The applied flag records that a run's
 * change stands in the document as one undo step. That step has to stay the latest one while the
 * dialog is open, because both Update and the destructor take it back with a plain Undo.
 */
#include "editing/optimizeshapesdialog.h"

#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/selectionservice.h"
#include "geometry/shapeoptimizer.h"
#include "ui_optimizeshapesdialog.h"
#include "undo/undolist.h"

OptimizeShapesDialog::OptimizeShapesDialog(QWidget* parent, std::unique_ptr<ShapeOptimizer> given)
    : QDialog(parent)
    , ui(std::make_unique<Ui::OptimizeShapesDialog>())
    , optimizer(given ? std::move(given) : std::make_unique<ShapeOptimizer>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    AppState* app = AppState::Current();
    if (app && app->selection) {
        // Only shapes whose own type is Path are taken. Their counts are summed into source once,
        // here, and serve as the "before" side of each later comparison.
        for (Shape* s : app->selection->GetSelectionList().Shapes()) {
            if (!s || s->GetType() != ShapeType::Path)
                continue;
            optimizer->AddSource(s);
            Count(s, source);
        }
    }
    Update();
}

OptimizeShapesDialog::~OptimizeShapesDialog()
{
    // Cancel, Escape or closing the window takes the live result out again.
    if (result() != QDialog::Accepted && applied) {
        AppState* app = AppState::Current();
        if (app && app->undoList)
            app->undoList->Undo();
    }
}

void OptimizeShapesDialog::Count(Shape* shape, Counts& counts)
{
    const PathShape* path = shape ? shape->GetPath() : nullptr;
    if (!path)
        return;
    counts.points += path->verts.Size();
    for (int k = 0; k < path->prims.Size(); ++k) {
        if (path->prims[k].IsBezier())
            ++counts.curves;
        else
            ++counts.lines;
    }
}

// In millimetres: slider position 40 gives 1.0. A cleared box gives 0, whatever the slider says.
float OptimizeShapesDialog::SmoothDistance() const
{
    return ui->cbSmoothShapes->isChecked() ? ui->hsSmoothDist->value() * 0.025f : 0.0f;
}

// Slider position 50 gives 0.1 mm; ArcTolerance uses the same scale.
float OptimizeShapesDialog::LineTolerance() const
{
    return ui->cbLineFit->isChecked() ? ui->hsLineFit->value() * 0.002f : 0.0f;
}

float OptimizeShapesDialog::ArcTolerance() const
{
    return ui->cbArcFit->isChecked() ? ui->hsArcFit->value() * 0.002f : 0.0f;
}

void OptimizeShapesDialog::Update()
{
    AppState* app = AppState::Current();
    // The last result has to go first, so that the optimizer starts from the original shapes and
    // tolerances do not add up from run to run.
    if (applied && app && app->undoList)
        app->undoList->Undo();
    applied = false;
    const float smooth = SmoothDistance();
    const float line = LineTolerance();
    const float arc = ArcTolerance();

    const DisplayUnits& units = CurrentDisplayUnits();
    auto shown = [&units](float mm) {
        return units.mode >= 2 ? QString::number(double(mm) * units.distanceFactor, 'f', 5) + QStringLiteral(" in")
                               : QString::number(double(mm), 'f', 3) + QStringLiteral(" mm");
    };
    ui->lblSmoothDistance->setText(shown(smooth));
    ui->lblLineTolerance->setText(shown(line));
    ui->lblArcTolerance->setText(shown(arc));

    // The arc tolerance comes before the line tolerance. All three are floats, so the compiler
    // would not notice a swap.
    applied = optimizer->Run(smooth, arc, line);

    // This local hides QDialog::result(), which the destructor relies on.
    Counts result;
    const QVector<Shape*> results = optimizer->Results();
    if (applied && !results.isEmpty()) {
        for (Shape* s : results)
            Count(s, result);
    } else {
        // When the run changed nothing, both sides show the same numbers.
        result = source;
    }
    ui->lblResults->setText(tr("%1 points  -=>  %2 points").arg(source.points).arg(result.points));
    ui->lblResults_stats->setText(tr("%1 lines / %2 curves -=>  %3 lines / %4 curves")
                                      .arg(source.lines)
                                      .arg(source.curves)
                                      .arg(result.lines)
                                      .arg(result.curves));
}

void OptimizeShapesDialog::on_cbSmoothShapes_clicked() { Update(); }
// Dragging a slider raises this for each new value, so every step of the drag undoes and runs
// again.
void OptimizeShapesDialog::on_hsSmoothDist_valueChanged(int) { Update(); }
void OptimizeShapesDialog::on_cbLineFit_clicked() { Update(); }
void OptimizeShapesDialog::on_hsLineFit_valueChanged(int) { Update(); }
void OptimizeShapesDialog::on_cbArcFit_clicked() { Update(); }
void OptimizeShapesDialog::on_hsArcFit_valueChanged(int) { Update(); }
