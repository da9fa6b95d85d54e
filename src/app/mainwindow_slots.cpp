// Slots of the slot table whose work is not built yet. Each body is empty and
// each name stands in PendingSlots, so the controls that reach them are
// disabled with a tool tip; the work that fills a body removes its name there.
#include "app/mainwindow.h"

#include <QModelIndex>
#include <QPoint>


// Tool mode and tool dialogs

// Preferences files

// Machine, device and output commands

// Machine control and job execution

// Layer settings editor (layer list): mainwindow_layers_editor.cpp

// Import and export translators: mainwindow_import.cpp

// Editing commands and shape dialogs

// Reactions that do nothing by design (not pending: nothing is missing).
void MainWindow::CheckLinuxArch() {}
void MainWindow::action_measureToolClosed() {}
void MainWindow::edit_game_controllers_triggered() {}
