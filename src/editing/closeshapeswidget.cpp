/*
 * Closes the open paths of a selection on trial and redoes the work when a control changes. The
 * constructor keeps the path shapes that are not closed, and Apply runs ShapeCloser on that list
 * each time. Begin and End on step bracket the closing, so the next Apply or a rejection can take
 * it back.
 */
#include "editing/closeshapeswidget.h"

#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "geometry/shapecloser.h"
#include "undo/undolist.h"
#include "ui_closeshapeswidget.h"


CloseShapesWidget::CloseShapesWidget(const QVector<Shape*>& selection, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CloseShapesWidget>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (Shape* s : selection)
        if (s->GetType() == ShapeType::Path && !s->IsClosed())
            openPaths.append(s);
    // A rejection by Escape or the title bar takes the result back too.
    connect(this, &QDialog::rejected, this, &CloseShapesWidget::on_buttonBox_rejected);
    Apply();
}

CloseShapesWidget::~CloseShapesWidget() = default;

// Squaring gives the fine low end: position 10 yields 0.25 mm, 20 yields 1 mm and 40 yields 4 mm.
float CloseShapesWidget::Tolerance(int v)
{
    const float t = 0.05f * float(v);
    return t * t;
}

void CloseShapesWidget::Apply()
{
    // Without this the closer would meet the paths as the previous tolerance left them, and the
    // counts would be wrong.
    step.TakeBack();
    const float t = Tolerance(ui->hsTolerance->value());
    const bool moveEnds = ui->rbMoveEndsTogether->isChecked();
    const DisplayUnits& units = CurrentDisplayUnits();
    // The tolerance itself stays in mm; the factor changes just the text.
    if (units.distanceFactor < 0.5f)
        ui->lblTolerance->setText(QString::asprintf("%1.5f in", double(t * units.distanceFactor)));
    else
        ui->lblTolerance->setText(QString::asprintf("%1.3f mm", double(t)));
    ShapeCloser closer;
    closer.inputs = openPaths;
    step.Begin();
    closer.CloseShapes(t, moveEnds);
    step.End();
    found = closer.processedCount;
    closed = closer.changedCount;
    ui->lblResults->setText(tr("Found %1 open shapes, closed %2 shapes, %3 remain").arg(found).arg(closed).arg(found - closed));
}

void CloseShapesWidget::on_hsTolerance_valueChanged(int) { Apply(); }
void CloseShapesWidget::on_rbMoveEndsTogether_clicked() { Apply(); }
void CloseShapesWidget::on_rbJoinWithLine_clicked() { Apply(); }

void CloseShapesWidget::on_buttonBox_rejected()
{
    step.TakeBack();
}
