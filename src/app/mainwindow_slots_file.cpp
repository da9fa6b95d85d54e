// Window events and project files: slots declared with the slot table whose
// work is not built here. The events pass on to the base window; the file
// commands are pending (PendingSlots) and their actions disabled.
#include "app/mainwindow.h"

void MainWindow::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}
void MainWindow::on_action_New_triggered() {}
void MainWindow::on_action_Open_triggered() {}
void MainWindow::OpenRecentProject() {}
void MainWindow::on_action_Save_triggered() {}
void MainWindow::on_actionSave_As_triggered() {}
