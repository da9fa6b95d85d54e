/*
 * Intercepts file-open events and leaves every other event to QApplication.
 */
#include "app/kxapplication.h"

#include <QFileOpenEvent>

#include "app/mainwindow.h"

KXApplication::KXApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KXApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        lastOpenedFile_ = static_cast<QFileOpenEvent*>(event)->file();
        if (MainWindow* w = MainWindow::Current())
            w->OpenRequestedFile(lastOpenedFile_);
        // Counts as handled even without a window; LastOpenedFile still gives the path, until
        // another event replaces it.
        return true;
    }
    return QApplication::event(event);
}
