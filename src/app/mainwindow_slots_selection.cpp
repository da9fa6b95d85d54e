// Alignment, flipping and rotating the selection and the highlighted status
// message: slots declared with the slot table whose work is not built here.
// They are pending (PendingSlots) and their actions disabled.
#include "app/mainwindow.h"

void MainWindow::on_actionAlign_Vertically_triggered() {}
void MainWindow::on_actionAlign_Left_triggered() {}
void MainWindow::on_actionAlign_Right_triggered() {}
void MainWindow::on_actionAlign_Vertical_Centers_triggered() {}
void MainWindow::on_actionAlign_Horizontally_triggered() {}
void MainWindow::on_actionAlign_Top_triggered() {}
void MainWindow::on_actionAlign_Bottom_triggered() {}
void MainWindow::on_actionAlign_Horizontal_Centers_triggered() {}
void MainWindow::on_actionAlign_Centers_triggered() {}
void MainWindow::on_actionFlip_Vertical_triggered() {}
void MainWindow::on_actionFlip_Horizontal_triggered() {}
void MainWindow::on_actionRotate_90_Clockwise_triggered() {}
void MainWindow::on_actionRotate_90_Counter_Clockwise_triggered() {}
void MainWindow::ClearHighlitMessage_Slot() {}
