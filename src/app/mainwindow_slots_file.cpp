// Window events that only pass on to the base window.
#include "app/mainwindow.h"

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}
