// Slots of the slot table whose work is not built yet. Each body is empty and
// each name stands in PendingSlots, so the controls that reach them are
// disabled with a tool tip; the work that fills a body removes its name there.
#include "app/mainwindow.h"

#include <QModelIndex>
#include <QPoint>


// Tool mode and tool dialogs
void MainWindow::on_actionShape_Maker_triggered() {}

// Preferences files
void MainWindow::on_actionLoad_Prefs_Backup_triggered() {}
void MainWindow::on_actionOpen_prefs_folder_triggered() {}

// Machine, device and output commands
void MainWindow::on_pbRescan_clicked() {}

// Machine control and job execution
void MainWindow::on_actionILaser_Device_Information_triggered() {}

// Layer settings editor (layer list): mainwindow_layers_editor.cpp

// Import and export translators: mainwindow_import.cpp

// Editing commands and shape dialogs
void MainWindow::on_actionCylinderProject_triggered() {}
void MainWindow::on_actionPrint_and_Cut_triggered() {}
void MainWindow::on_actionSettingsMenu_triggered() {}
void MainWindow::on_actionSettingsTool_triggered() {}
void MainWindow::settings_action_triggered() {}
void MainWindow::f3_action_triggered() {}
void MainWindow::on_actionAbout_Kestrelux_triggered() {}
void MainWindow::on_actionGenerate_Support_Data_triggered() {}
void MainWindow::on_actionTest_Fire_Tarnix_triggered() {}
void MainWindow::on_actionCalibrate_Camera_triggered() {}
void MainWindow::on_actionUpload_new_Firmware_triggered() {}
void MainWindow::on_actionTrace_Image_triggered() {}
void MainWindow::on_actionEdit_Calibration_Value_triggered() {}
void MainWindow::on_actionRotary_Setup_triggered() {}
void MainWindow::on_actionFeeder_Setup_triggered() {}
void MainWindow::on_actionCalibrate_Camera_Alignment_triggered() {}
void MainWindow::on_actionScan_for_WIFI_Tarnix_2_devices_triggered() {}
void MainWindow::on_actionFind_Wifi_Device_triggered() {}
void MainWindow::on_action_ShowNotes_triggered() {}
void MainWindow::on_actionFocus_Test_triggered() {}
void MainWindow::on_actionCamera_Chooser_triggered() {}
void MainWindow::on_actionInterval_Test_triggered() {}
void MainWindow::on_actionNest_Selected_triggered() {}
void MainWindow::on_actionMaterial_Test_Galvo_triggered() {}
void MainWindow::on_actionLens_Correction_Test_triggered() {}
void MainWindow::on_actionResize_Slots_triggered() {}
void MainWindow::actionResize_Slots_closed(int) {}
void MainWindow::on_actionEdit_Hotkeys_triggered() {}
void MainWindow::on_actionExport_Vendor_Bundle_triggered() {}
void MainWindow::on_actionExport_Bundle_triggered() {}
void MainWindow::on_actionImport_Bundle_triggered() {}

// Preferences and application services
void MainWindow::on_actionCheck_for_Updates_triggered() {}
void MainWindow::on_actionOnline_Documentation_triggered() {}
void MainWindow::on_actionPDF_Documentation_Link_triggered() {}
void MainWindow::on_actionOnline_Video_Tutorials_triggered() {}
void MainWindow::on_actionVisit_the_Quorren_Labs_Community_triggered() {}
void MainWindow::on_actionVisit_the_Quorren_Labs_Help_Center_triggered() {}
void MainWindow::on_actionQuorren_Labs_Help_Center_triggered() {}
void MainWindow::on_actionQuorrenCommunity_triggered() {}
void MainWindow::on_actionILaser_Help_Center_triggered() {}
void MainWindow::on_actionCorelDraw_macro_setup_help_triggered() {}
void MainWindow::on_actionSupport_Forum_triggered() {}
void MainWindow::on_actionContact_GrendaleLaser_Support_triggered() {}
void MainWindow::on_actionContact_MirabethLaser_Support_triggered() {}
void MainWindow::update_dialog_closed(int) {}

// Reactions that do nothing by design (not pending: nothing is missing).
void MainWindow::CheckLinuxArch() {}
void MainWindow::action_measureToolClosed() {}
void MainWindow::edit_game_controllers_triggered() {}
