// The menu twins of Start and Send ("Alt+S", "Alt+Shift+S").
#include "app/mainwindow.h"

#include <QPushButton>

#include "ui_mainwindow.h"

void MainWindow::on_actionStartLaser_triggered()
{
    if (ui->pbStart->isVisible())
        on_pbStart_clicked();
}

void MainWindow::on_actionSend_to_Laser_triggered()
{
    if (ui->pbSendFile->isVisible() && ui->pbSendFile->isEnabled())
        on_pbSendFile_clicked();
}
