// The output modes that exclude each other (rotary, cylinder correction,
// print-and-cut alignment), the print-and-cut targets and the transform they
// give every job output, and the side panels a device change shows again.
#include "app/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QRegion>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "canvas/printandcuttargets.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "libraries/artbrowser.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/laserstatus.h"
#include "ui_mainwindow.h"

PrintAndCutTargets& MainWindow::PncTargets() const
{
    AppState* app = AppState::Current();
    if (!app->printAndCutTargets)
        app->printAndCutTargets = MakeOwned<PrintAndCutTargets>();
    return *app->printAndCutTargets;
}

const PrintAndCutTargets* MainWindow::Targets() const
{
    return AppState::Current()->printAndCutTargets.get();
}

// ---- the alignment transform ------------------------------------------------------

// The output transform has this one owner: the alignment while it applies,
// otherwise the rotary's mirrored output when that is on, otherwise none.
// The status line's tags are set here too, so that they always say what
// the transform does (a project opened or made keeps the mirror).
void MainWindow::UpdatePrintAndCutAlignment()
{
    const auto withoutAlignment = [this] {
        outputTransform = Matrix2x3();
        if (mirrorOutput) {
            // (x, y) becomes (x, height - y).
            outputTransform.ScaleXY(1, -1);
            outputTransform.Translate(Point2(0, AppState::Current()->workArea.height));
        }
        ui->lsLaserStatus->SetPrintAndCut(false, false);
        ui->lsLaserStatus->SetMirrorOutput(mirrorOutput);
    };
    const bool scaledChecked = ui->actionAlign_Output_to_Targets->isChecked();
    const bool unscaledChecked = ui->actionAlign_Output_to_Targets_no_scaling->isChecked();
    if (!scaledChecked && !unscaledChecked) {
        if (AppState::DebugLogging)
            qDebug() << "Align output unchecked";
        withoutAlignment();
        return;
    }
    const PrintAndCutTargets& targets = PncTargets();
    const Point2 d1 = targets.First().centre;
    const Point2 d2 = targets.Second().centre;
    const Point2 m1 = targets.First().laserPoint;
    const Point2 m2 = targets.Second().laserPoint;
    const Point2 a(d2.x - d1.x, d2.y - d1.y);
    const Point2 b(m2.x - m1.x, m2.y - m1.y);
    // Two targets on one design point or one head position give no direction
    // and no scale: such targets cannot align anything.
    const bool degenerate = !(a.LengthSquared() > 0.0f) || !(b.LengthSquared() > 0.0f);
    if (!targets.BothValid() || degenerate) {
        if (AppState::DebugLogging)
            qDebug() << "Targets not valid";
        for (QAction* action : {ui->actionAlign_Output_to_Targets, ui->actionAlign_Output_to_Targets_no_scaling})
            action->setChecked(false);
        withoutAlignment();
        return;
    }
    const float scale = std::sqrt(b.LengthSquared()) / std::sqrt(a.LengthSquared());
    const float angleA = std::atan2(a.y, a.x);
    const float angleB = std::atan2(b.y, b.x);
    Point2 offset;
    if (const DeviceProfile* device = AppState::Current()->deviceProfile; device && device->EnableProcessOffset)
        offset = Point2(device->ProcessOffsetX, device->ProcessOffsetY);

    Matrix2x3 m = Matrix2x3::FromTranslation(Point2(-d1.x, -d1.y));
    const bool scaled = scaledChecked && !unscaledChecked;
    if (scaled)
        m.ScaleUniform(scale);
    // Rotate turns the other way than atan2 counts: this turns A onto B.
    m.Rotate(-(angleB - angleA));
    m.Translate(d1);
    m.Translate(Point2(m1.x - d1.x + offset.x, m1.y - d1.y + offset.y));
    // Alignment and mirrored output exclude each other; the alignment asked
    // for last wins.
    mirrorOutput = false;
    outputTransform = m;
    ui->lsLaserStatus->SetPrintAndCut(true, scaled);
    SelectCutOrigin(2, true);
    qInfo() << "Print & Cut activated";
}

// ---- the target commands -------------------------------------------------------------

void MainWindow::on_actionSet_Second_Target_Position_triggered()
{
    QAction* action = ui->actionSet_Second_Target_Position;
    PrintAndCutTargets& targets = PncTargets();
    // The action toggled itself before this runs; its check follows the
    // target in every branch.
    if (selectionList.IsEmpty()) {
        action->setChecked(targets.Second().valid);
        return;
    }
    if (selectionList.Count() > 1) {
        action->setChecked(targets.Second().valid);
        MessageBoxWarning(tr("Print and Cut"),
                          tr("Must only have one shape selected. Please group multiple shapes to use as a target"));
        return;
    }
    AppState* app = AppState::Current();
    Shape* shape = selectionList.At(0);
    const bool valid = targets.SetSecondTarget(shape, app->protocol.get(), app->deviceProfile);
    if (!valid) {
        QString text;
        if (shape == targets.First().shape)
            text = tr("You need to select a different target for the second position");
        else if (targets.Second().laserPoint.x == targets.First().laserPoint.x &&
                 targets.Second().laserPoint.y == targets.First().laserPoint.y)
            text = tr("You must move the laser to the location of the second target");
        else
            text = tr("Insufficient separation between targets");
        MessageBoxCritical(tr("Target Set Failed"), text);
    }
    action->setChecked(valid);
    UpdatePrintAndCutAlignment();
    UpdateEnabledModes();
}

// A target whose shape left the document or moved is no target any more; the
// check marks follow, and losing one resets print and cut.
void MainWindow::ValidatePrintAndCutTargets()
{
    if (!AppState::Current()->printAndCutTargets)
        return;
    const PrintAndCutTargets::Check check = PncTargets().Validate(AppState::Current()->document.get());
    SetFirstTargetChecked(check.firstValid);
    ui->actionSet_Second_Target_Position->setChecked(check.secondValid);
    if (check.reset)
        on_actionReset_Print_Cut_triggered();
}

void MainWindow::on_actionReset_Print_Cut_triggered()
{
    // Said only when there were targets: a connect or a first start with
    // none clears nothing.
    const bool hadTargets = !PncTargets().IsEmpty();
    PncTargets().Reset();
    if (hadTargets)
        ShowStatusText(tr("Print-and-cut targets cleared"));
    ui->actionSet_First_Target_Position->setChecked(false);
    ui->actionSet_Second_Target_Position->setChecked(false);
    UpdatePrintAndCutAlignment();
    UpdateEnabledModes();
    SendLaserEvent(LaserEventId::Redraw);
}

// ---- modes that exclude each other -------------------------------------------------------

void MainWindow::DisableConflictingModes(int code)
{
    Protocol* protocol = AppState::Current()->protocol.get();
    if (!protocol)
        return;
    // Print and cut off: both alignment actions and the status tag.
    const auto printAndCutOff = [this] {
        for (QAction* a : {ui->actionAlign_Output_to_Targets, ui->actionAlign_Output_to_Targets_no_scaling})
            a->setChecked(false);
        PrintAndCutTargets& targets = PncTargets();
        targets.alignWithScaling = false;
        targets.alignWithoutScaling = false;
        ui->lsLaserStatus->SetPrintAndCut(false, false);
    };
    switch (code) {
    case 0: // rotary went on
        protocol->SetCylinderCorrectionOn(false);
        printAndCutOff();
        // The transform the alignment gave goes with it.
        UpdatePrintAndCutAlignment();
        SendLaserEvent(LaserEventId::Redraw);
        break;
    case 1: // print and cut went on
        protocol->SetRotaryEnabled(false);
        protocol->SetCylinderCorrectionOn(false);
        mirrorOutput = false; // the alignment that follows owns the transform
        break;
    case 2: // cylinder correction went on
        protocol->SetRotaryEnabled(false);
        mirrorOutput = false;
        printAndCutOff();
        UpdatePrintAndCutAlignment();
        SendLaserEvent(LaserEventId::Redraw);
        break;
    default:
        break;
    }
}

void MainWindow::UpdateEnabledModes()
{
    bool rotary = false;
    bool cylinder = false;
    bool printAndCut = false;
    if (Protocol* protocol = AppState::Current()->protocol.get()) {
        if (protocol->SupportsRotarySetup())
            protocol->IsRotaryEnabled(rotary);
        if (protocol->SupportsCylinderCorrection())
            protocol->IsCylinderCorrectionOn(cylinder);
    }
    printAndCut =
        ui->actionAlign_Output_to_Targets->isChecked() || ui->actionAlign_Output_to_Targets_no_scaling->isChecked();

    {
        // Code sets the box: its handler must not ask the controller again.
        const QSignalBlocker block(ui->cbCylCorEnabled);
        ui->cbCylCorEnabled->setChecked(cylinder);
    }
    const auto icon = [](const char* base, bool on) {
        return QIcon(QStringLiteral(":/res/icons/%1%2").arg(QLatin1String(base), on ? QStringLiteral("-on.png")
                                                                                    : QStringLiteral(".png")));
    };
    ui->actionRotary_Setup->setIcon(icon("rotate-rotary", rotary));
    ui->actionCylinderProject->setIcon(icon("cylinder-project", cylinder));
    ui->actionPrint_and_Cut->setIcon(icon("print_and_cut", printAndCut));

    QStringList names;
    if (rotary)
        names << tr("Rotary");
    if (cylinder)
        names << tr("Cylinder Correction");
    if (printAndCut)
        names << tr("Print and Cut");
    modesLabel->setText(names.isEmpty() ? QString() : tr("Enabled Mode(s): ") + names.join(QStringLiteral(", ")));
    modesLabel->setStyleSheet(modesLabel->text().isEmpty() ? QStringLiteral("background-color : rgba(0, 0, 0, 0)")
                                                           : QStringLiteral("background-color : rgba(0, 255, 0, 32)"));
}

// ---- side panels ------------------------------------------------------------------------

void MainWindow::SetSidePanelsVisible(bool show)
{
    if (show) {
        for (QDockWidget* panel : hiddenPanels)
            panel->show();
        hiddenPanels.clear();
        panelsHidden = false;
        return;
    }
    AppState* app = AppState::Current();
    const QList<QDockWidget*> panels = {app->dockRegistry.value(QStringLiteral("DockState_Move")),
                                        app->dockRegistry.value(QStringLiteral("DockState_Console")),
                                        app->dockRegistry.value(QStringLiteral("DockState_LaserFiles")),
                                        app->dockRegistry.value(QStringLiteral("DockState_VariableText")),
                                        app->dockRegistry.value(QStringLiteral("DockState_ShapeProperties")),
                                        app->dockRegistry.value(QStringLiteral("DockState_Camera")),
                                        artBrowserDock,
                                        cutLibraryDock,
                                        ui->dwLaser,
                                        ui->dwCuts};
    for (QDockWidget* panel : panels) {
        if (!panel || !panel->isVisible() || hiddenPanels.contains(panel))
            continue;
        // A tab hidden behind another tab is shown last, so that the tab in
        // front is in front again.
        if (panel->visibleRegion().isEmpty())
            hiddenPanels.append(panel);
        else
            hiddenPanels.prepend(panel);
    }
    for (QDockWidget* panel : hiddenPanels)
        panel->hide();
    // With nothing to hide the panels are not "hidden": the next toggle
    // looks again for open panels instead of showing none.
    panelsHidden = !hiddenPanels.isEmpty();
}

void MainWindow::on_actionToggle_Side_Panels_triggered()
{
    // Panels the toggle hid that the user has since opened again (from the
    // Window menu) are open panels: this press hides them rather than
    // "showing" what is already shown.
    const bool someStillHidden = panelsHidden && std::any_of(hiddenPanels.cbegin(), hiddenPanels.cend(),
                                                             [](const QDockWidget* p) { return !p->isVisible(); });
    if (panelsHidden) {
        SetSidePanelsVisible(true);
        if (someStillHidden)
            return;
    }
    SetSidePanelsVisible(false);
    if (hiddenPanels.isEmpty())
        ShowStatusText(tr("No side panel is open"));
}
