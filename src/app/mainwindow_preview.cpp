// "Preview": the plan of the design, played back in the preview window. The
// job start will build the plan with its start checks, give text protocols
// their time estimate and resume from the point chosen here; until then this
// builds the plan itself and reports a chosen resume point in the log.
#include "app/mainwindow.h"

#include <QDebug>
#include <memory>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "gcode/protocol_dummy.h"
#include "planning/cutbuilder.h"
#include "planning/previewdialog.h"

void MainWindow::on_actionPreview_triggered()
{
    AppState* app = AppState::Current();
    if (!app || !app->document)
        return;
    QList<Shape*> shapes;
    for (Shape* s = app->document->GetFirstShape(); s; s = s->Next())
        shapes.append(s);
    // Without a connected device the plan is made as for a protocol that
    // answers every capability with its default.
    std::unique_ptr<Protocol_Dummy> standIn;
    Protocol* protocol = app->protocol.get();
    if (!protocol) {
        standIn = std::make_unique<Protocol_Dummy>();
        protocol = standIn.get();
    }
    const Point2 start(0.0f, 0.0f);
    CutBuilder plan;
    plan.SetOption(CutBuilder::Preview, true);
    plan.Build(shapes, start, protocol, Matrix2x3::Identity);
    if (plan.aborted)
        return;
    // Its own top-level window, as the job output opens it.
    PreviewDialog dialog(nullptr);
    dialog.SetPlan(&plan, start);
    if (dialog.exec() == QDialog::Accepted && dialog.runFromHere)
        qDebug().noquote() << "Preview: run from path" << dialog.resumePath << "pass" << dialog.resumePass
                           << "prim" << dialog.resumePrim << "action" << dialog.action;
}
