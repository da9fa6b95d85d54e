// The canvas tools that shape corners, bend, measure, place tabs and start
// points, and drive the head: their tool modes, the fillet radius they read
// and the measure dialog they fill.
#include "app/mainwindow.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>

#include "canvas/editwindow.h"
#include "canvas/measuretool.h"
#include "editing/measuretooldialog.h"
#include "foundation/widgets/qnumentry.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionPosition_Laser_triggered() { SetToolMode(7); }
void MainWindow::on_actionRound_Corners_triggered() { SetToolMode(8); }
void MainWindow::on_actionStart_Points_triggered() { SetToolMode(13); }
void MainWindow::on_actionTwo_Point_Rotate_Scale_triggered() { SetToolMode(14); }
void MainWindow::on_actionWarp_Selection_triggered() { SetToolMode(15); }
void MainWindow::on_actionDeform_Selection_triggered() { SetToolMode(16); }
void MainWindow::on_actionAddTabs_triggered() { SetToolMode(19); }
void MainWindow::on_actionMeasure_triggered() { SetToolMode(20); }
// The constructor hides and disables the action; the tool is reached through
// the tool mode.
void MainWindow::on_actionShape_Maker_triggered() { SetToolMode(17); }

float MainWindow::GetFilletRadius() const
{
    return radiusBox ? radiusBox->GetValueInUnits(0) : 0.0f;
}

void MainWindow::ShowFilletRadiusControls(bool show)
{
    // Widgets on a tool bar are shown and hidden through their actions.
    for (QAction* a : ui->tbBoolTools->actions()) {
        QWidget* w = ui->tbBoolTools->widgetForAction(a);
        if (w && (w == radiusLabel || w == radiusBox))
            a->setVisible(show);
    }
}
