// LEAST: stand-ins for the job origin work (start-from combo, mirrored
// output) until it lands; the lead drops this file at merge.
#include "app/mainwindow.h"

#include <QComboBox>

#include "foundation/appstate.h"
#include "ui_mainwindow.h"

void MainWindow::UpdateCutOriginCombo() {}

void MainWindow::SelectCutOrigin(int mode, bool)
{
    const int index = ui->cbCutOrigin->findData(mode);
    if (index >= 0)
        ui->cbCutOrigin->setCurrentIndex(index);
}

void MainWindow::SetMirrorOutput(bool on)
{
    outputTransform = Matrix2x3();
    if (on)
        outputTransform = Matrix2x3(1, 0, 0, -1, 0, AppState::Current()->workArea.height);
}
