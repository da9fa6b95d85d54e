// Printing the design: the canvas prints it, in black for a paper copy or in
// the layers' colours for drivers that turn colours into cut layers.
#include "app/mainwindow.h"

#include "canvas/editwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionPrint_triggered() { ui->ewEdit->Print(false); }

void MainWindow::on_actionPrint_Color_triggered() { ui->ewEdit->Print(true); }
