// Alignment, flipping and rotating the selection and the highlighted status
// message: slots declared with the slot table whose work is not built here.
// They are pending (PendingSlots) and their actions disabled.
#include "app/mainwindow.h"

void MainWindow::on_actionAlign_Vertically_triggered() {}
void MainWindow::on_actionAlign_Horizontally_triggered() {}
void MainWindow::on_actionAlign_Centers_triggered() {}
void MainWindow::on_actionRotate_90_Clockwise_triggered() {}
void MainWindow::on_actionRotate_90_Counter_Clockwise_triggered() {}
