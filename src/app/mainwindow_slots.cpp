// Slots of the slot table whose work is not built yet. Each body is empty and
// each name stands in PendingSlots, so the controls that reach them are
// disabled with a tool tip; the work that fills a body removes its name there.
#include "app/mainwindow.h"

#include <QModelIndex>
#include <QPoint>

// First show
void MainWindow::main_first_shown() {}

// Dock layout
void MainWindow::on_actionReset_to_Default_Layout_triggered() {}

// Languages
void MainWindow::slotLanguageChanged(QAction*) {}

// Command port
void MainWindow::readCommandData() {}

// Tool mode and tool dialogs
void MainWindow::on_actionDraw_Lines_triggered() {}
void MainWindow::on_actionRectangle_triggered() {}
void MainWindow::on_actionEllipse_triggered() {}
void MainWindow::on_actionPolygon_triggered() {}
void MainWindow::on_actionEditNodes_triggered() {}
void MainWindow::on_actionScissors_triggered() {}
void MainWindow::on_actionAddTabs_triggered() {}
void MainWindow::on_actionCreate_BarCode_triggered() {}
void MainWindow::on_actionPosition_Laser_triggered() {}
void MainWindow::on_actionStart_Points_triggered() {}
void MainWindow::on_actionRound_Corners_triggered() {}
void MainWindow::on_actionMeasure_triggered() {}
void MainWindow::on_actionTwo_Point_Rotate_Scale_triggered() {}
void MainWindow::on_actionWarp_Selection_triggered() {}
void MainWindow::on_actionDeform_Selection_triggered() {}
void MainWindow::on_actionShape_Maker_triggered() {}
void MainWindow::modeless_closed(int) {}
void MainWindow::actionCenter_Finder_closed(int) {}
void MainWindow::actionPnCWizard_closed(int) {}

// Preferences files
void MainWindow::on_actionExport_Prefs_triggered() {}
void MainWindow::on_actionImport_Prefs_triggered() {}
void MainWindow::on_actionLoad_Prefs_Backup_triggered() {}
void MainWindow::on_actionOpen_prefs_folder_triggered() {}

// Editing and view commands
void MainWindow::on_actionUndo_triggered() {}
void MainWindow::on_actionRedo_triggered() {}
void MainWindow::on_actionCut_triggered() {}
void MainWindow::on_actionCopy_triggered() {}
void MainWindow::on_actionPaste_triggered() {}
void MainWindow::on_actionDuplicate_triggered() {}
void MainWindow::on_actionCrop_Image_triggered() {}
void MainWindow::on_actionRefresh_Image_triggered() {}
void MainWindow::on_actionReplace_Image_triggered() {}
void MainWindow::on_actionReplace_Image_To_Fit_triggered() {}
void MainWindow::on_actionEdit_Array_triggered() {}
void MainWindow::on_actionAdd_To_Array_triggered() {}
void MainWindow::on_actionRemove_From_Array_triggered() {}
void MainWindow::on_actionDuplicate_Array_triggered() {}
void MainWindow::on_actionExit_Array_triggered() {}
void MainWindow::on_actionTaper_Warp_triggered() {}
void MainWindow::on_EditOriginChanged(ALIGN_H, ALIGN_V) {}
void MainWindow::on_actionDock_Left_triggered() {}
void MainWindow::on_actionDock_Right_triggered() {}
void MainWindow::on_actionDock_Up_triggered() {}
void MainWindow::on_actionDock_Down_triggered() {}
void MainWindow::DockMoveAsGroup_Clicked(bool) {}
void MainWindow::DockLockInner_Clicked(bool) {}
void MainWindow::DockPadding_Clicked(const QString&) {}
void MainWindow::on_actionView_Wireframe_Coarse_triggered() {}
void MainWindow::on_actionView_Wireframe_Smooth_triggered() {}
void MainWindow::on_actionView_Filled_Coarse_triggered() {}
void MainWindow::on_actionView_Filled_Smooth_triggered() {}
void MainWindow::on_actionToggle_Wireframe_Filled_triggered() {}
void MainWindow::on_pbShowLaserPos_clicked() {}
void MainWindow::pbUnits_clicked(bool) {}
void MainWindow::SwitchUnits() {}
void MainWindow::on_actionShow_Properties_triggered() {}
void MainWindow::on_doWindowSizeCheck() {}
void MainWindow::recent_font_timer() {}
void MainWindow::on_actionInspect_Project_Shapes_triggered() {}
void MainWindow::on_actionPrint_triggered() {}
void MainWindow::on_actionPrint_Color_triggered() {}

// Machine, device and output commands
void MainWindow::on_cbCutSelected_clicked() {}
void MainWindow::on_cbSelectionOrigin_clicked() {}
void MainWindow::on_JobOriginChanged(ALIGN_H, ALIGN_V) {}
void MainWindow::on_cbOptimize_clicked() {}
void MainWindow::on_cbSerialPort_popupShown() {}
void MainWindow::f1_action_triggered() {}
void MainWindow::f2_action_triggered() {}
void MainWindow::f4_action_triggered() {}
void MainWindow::on_cbRotaryEnabled_stateChanged(int) {}
void MainWindow::on_cbCylCorEnabled_stateChanged(int) {}
void MainWindow::EnableRedLight_StateChanged(int) {}
void MainWindow::on_actionCapture_Camera_Image_triggered() {}
void MainWindow::on_actionGet_Controller_Info_triggered() {}
void MainWindow::on_actionSet_First_Target_Position_triggered() {}
void MainWindow::on_actionAlign_Output_to_Targets_triggered(bool) {}
void MainWindow::on_actionAlign_Output_to_Targets_no_scaling_triggered(bool) {}
void MainWindow::on_cbDeviceList_customContextMenuRequested(const QPoint&) {}
void MainWindow::on_pbRescan_clicked() {}
void MainWindow::on_actionJog_Laser_Left_triggered() {}
void MainWindow::on_actionJog_Laser_Right_triggered() {}
void MainWindow::on_actionJog_Laser_Down_triggered() {}
void MainWindow::on_actionJog_Laser_Up_triggered() {}
void MainWindow::on_actionHome_Laser_triggered() {}
void MainWindow::on_actionGo_to_User_Origin_triggered() {}
void MainWindow::on_actionFrame_Laser_triggered() {}
void MainWindow::on_actionRubber_Band_Frame_Laser_triggered() {}
void MainWindow::on_actionRepeat_Marking_triggered() {}
void MainWindow::on_action9_Point_Correction_triggered() {}
void MainWindow::on_actionNew_Window_triggered() {}
void MainWindow::on_actionProfile_Manager_triggered() {}

// Machine control and job execution
void MainWindow::on_pbDevices_customContextMenuRequested(const QPoint&) {}
void MainWindow::on_pbStop_clicked() {}
void MainWindow::on_pbPause_clicked() {}
void MainWindow::on_pbFrame_clicked() {}
void MainWindow::on_pbHome_clicked() {}
void MainWindow::on_pbHomeAlternate_clicked() {}
void MainWindow::on_pbGotoUserOrigin_clicked() {}
void MainWindow::on_pbOFrame_clicked() {}
void MainWindow::on_cbSerialPort_currentIndexChanged(int) {}
void MainWindow::on_cbDeviceList_currentIndexChanged(int) {}
void MainWindow::on_cbCutOrigin_currentIndexChanged(int) {}
void MainWindow::on_actionPause_Laser_triggered() {}
void MainWindow::on_actionStop_Laser_triggered() {}
void MainWindow::on_actionILaser_Device_Information_triggered() {}
void MainWindow::ProfileSelect_Triggered() {}
void MainWindow::on_cbSerialPort_customContextMenuRequested(const QPoint&) {}
void MainWindow::on_SerialExcludePort() {}
void MainWindow::on_SerialIncludePort() {}
void MainWindow::on_SerialShowExcluded() {}
void MainWindow::on_SerialHideExcluded() {}

// Layer settings editor (layer list and quick settings)
void MainWindow::on_actionCut_0_triggered() {}
void MainWindow::on_actionCut_1_triggered() {}
void MainWindow::on_actionCut_2_triggered() {}
void MainWindow::on_actionCut_3_triggered() {}
void MainWindow::on_actionCut_4_triggered() {}
void MainWindow::on_actionCut_5_triggered() {}
void MainWindow::on_actionCut_6_triggered() {}
void MainWindow::on_actionCut_7_triggered() {}
void MainWindow::on_actionCut_8_triggered() {}
void MainWindow::on_actionCut_9_triggered() {}
void MainWindow::on_actionCut_10_triggered() {}
void MainWindow::on_actionCut_11_triggered() {}
void MainWindow::on_actionCut_12_triggered() {}
void MainWindow::on_actionCut_13_triggered() {}
void MainWindow::on_actionCut_14_triggered() {}
void MainWindow::on_actionCut_15_triggered() {}
void MainWindow::on_actionCut_16_triggered() {}
void MainWindow::on_actionCut_17_triggered() {}
void MainWindow::on_actionCut_18_triggered() {}
void MainWindow::on_actionCut_19_triggered() {}
void MainWindow::on_actionCut_20_triggered() {}
void MainWindow::on_actionCut_21_triggered() {}
void MainWindow::on_actionCut_22_triggered() {}
void MainWindow::on_actionCut_23_triggered() {}
void MainWindow::on_actionCut_24_triggered() {}
void MainWindow::on_actionCut_25_triggered() {}
void MainWindow::on_actionCut_26_triggered() {}
void MainWindow::on_actionCut_27_triggered() {}
void MainWindow::on_actionCut_28_triggered() {}
void MainWindow::on_actionCut_29_triggered() {}
void MainWindow::on_actionToolCut_1_triggered() {}
void MainWindow::on_actionToolCut_2_triggered() {}
void MainWindow::on_tvCutSettings_itemSelectionChanged() {}
void MainWindow::RedrawQuickCutSettings() {}
void MainWindow::ReloadQuickCutTabs(CutSetting*) {}
void MainWindow::on_sbMinPower_editingFinished() {}
void MainWindow::on_sbMinPower_valueChanged(double) {}
void MainWindow::on_sbMaxPower_editingFinished() {}
void MainWindow::on_sbMaxPower_valueChanged(double) {}
void MainWindow::on_sbNumberOfPasses_editingFinished() {}
void MainWindow::on_sbNumberOfPasses_valueChanged(int) {}
void MainWindow::on_pbDecPriority_clicked() {}
void MainWindow::DecLayerPriority() {}
void MainWindow::on_pbIncPriority_clicked() {}
void MainWindow::IncLayerPriority() {}
void MainWindow::on_pbDeleteLayer_clicked() {}
void MainWindow::on_sbSpeed_editingFinished() {}
void MainWindow::on_sbSpeed_valueChanged(double) {}
void MainWindow::on_tvCutSettings_doubleClicked(const QModelIndex&) {}
void MainWindow::on_sbFrequency_editingFinished() {}
void MainWindow::on_sbFrequency_valueChanged(double) {}
void MainWindow::on_sbQPulseWidth_editingFinished() {}
void MainWindow::on_sbQPulseWidth_valueChanged(double) {}
void MainWindow::on_sbInterval_editingFinished() {}
void MainWindow::cutSettingsHeader_customContextMenuRequested(const QPoint&) {}
void MainWindow::on_tvCutSettings_customContextMenuRequested(const QPoint&) {}
void MainWindow::on_sbMaterialHeight_editingFinished() {}
void MainWindow::on_sbMaterialHeight_valueChanged(double) {}
void MainWindow::on_sbSupportHeight_editingFinished() {}
void MainWindow::on_sbSupportHeight_valueChanged(double) {}
void MainWindow::on_tvCutSettings_itemClicked(QTreeWidgetItem*, int) {}
void MainWindow::on_tvCutSettings_itemMoved(int, int) {}
void MainWindow::on_pbCopyCut_clicked() {}
void MainWindow::on_pbPasteCut_clicked() {}
void MainWindow::on_cbLaserEnabled_stateChanged(int) {}
void MainWindow::on_rbLaser1_clicked() {}
void MainWindow::on_rbLaser2_clicked() {}
void MainWindow::on_actionEnable_all_cut_layers_triggered() {}
void MainWindow::on_actionDisable_all_cut_layers_triggered() {}
void MainWindow::on_actionInvert_enabled_cut_layers_triggered() {}
void MainWindow::on_actionShow_all_cut_layers_triggered() {}
void MainWindow::on_actionHide_all_cut_layers_triggered() {}
void MainWindow::on_actionInvert_visible_cut_layers_triggered() {}
void MainWindow::on_actionSort_Cuts_Last_triggered() {}
void MainWindow::on_actionEnable_all_air_triggered() {}
void MainWindow::on_actionDisable_all_air_triggered() {}
void MainWindow::on_actionInvert_all_air_triggered() {}
void MainWindow::on_pbUnlinkLayer_clicked() {}
void MainWindow::on_tabCuts_currentChanged(int) {}
void MainWindow::on_quickCutTabMoved(int, int) {}

// Import and export translators
void MainWindow::on_actionImport_triggered() {}
void MainWindow::on_actionExport_triggered() {}
void MainWindow::on_actionSave_Processed_Bitmap_triggered() {}
void MainWindow::on_actionSave_Background_Capture_triggered() {}

// Editing commands and shape dialogs
void MainWindow::on_actionBreak_apart_triggered() {}
void MainWindow::on_actionDistribute_Horizontally_triggered() {}
void MainWindow::on_actionDistribute_Horizontal_Centered_triggered() {}
void MainWindow::on_actionDistribute_Horizontal_Spaced_triggered() {}
void MainWindow::on_actionDistribute_Vertically_triggered() {}
void MainWindow::on_actionDistribute_Vertical_Centered_triggered() {}
void MainWindow::on_actionDistribute_Vertical_Spaced_triggered() {}
void MainWindow::on_actionMove_H_Together_triggered() {}
void MainWindow::on_actionMove_V_Together_triggered() {}
void MainWindow::on_actionMirror_Across_Line_triggered() {}
void MainWindow::on_actionCylinderProject_triggered() {}
void MainWindow::on_actionPrint_and_Cut_triggered() {}
void MainWindow::on_actionGroup_triggered() {}
void MainWindow::on_actionUngroup_triggered() {}
void MainWindow::on_actionDelete_triggered() {}
void MainWindow::on_actionPaste_in_place_triggered() {}
void MainWindow::on_actionOffset_triggered() {}
void MainWindow::actionOffset_closed(int) {}
void MainWindow::FinalizeOffset() {}
void MainWindow::on_actionWeld_Shapes_triggered() {}
void MainWindow::on_actionGrid_Array_triggered() {}
void MainWindow::actionGrid_Array_closed(int) {}
void MainWindow::on_actionFrame_Selection_triggered() {}
void MainWindow::on_actionSettingsMenu_triggered() {}
void MainWindow::on_actionSettingsTool_triggered() {}
void MainWindow::on_actionSettings_triggered() {}
void MainWindow::on_actionConvert_to_cut_triggered() {}
void MainWindow::on_pbDevices_clicked() {}
void MainWindow::promptForDeviceCreate() {}
void MainWindow::ShowAlarm2Help() {}
void MainWindow::ShowConnectionLostHelp() {}
void MainWindow::on_actionConvert_to_Path_triggered() {}
void MainWindow::on_actionConvert_to_Bitmap_triggered() {}
void MainWindow::on_actionMake_same_width_triggered() {}
void MainWindow::on_actionMake_same_height_triggered() {}
void MainWindow::on_actionClose_Path_triggered() {}
void MainWindow::on_pbOptimizationSettings_clicked() {}
void MainWindow::f3_action_triggered() {}
void MainWindow::help_action_triggered() {}
void MainWindow::on_actionHelp_and_Notes_triggered() {}
void MainWindow::on_actionAbout_Kestrelux_triggered() {}
void MainWindow::on_actionGenerate_Support_Data_triggered() {}
void MainWindow::on_actionSelect_All_triggered() {}
void MainWindow::on_actionInvert_Selection_triggered() {}
void MainWindow::on_actionAuto_Join_selected_shapes_triggered() {}
void MainWindow::on_actionOptimize_selected_shapes_triggered() {}
void MainWindow::on_actionCalibrate_Your_Tarnix2_triggered() {}
void MainWindow::on_actionClean_Your_Tarnix2_Lens_triggered() {}
void MainWindow::on_actionClean_Your_Tarnix2_Lens_2_triggered() {}
void MainWindow::on_actionTest_Fire_Tarnix_triggered() {}
void MainWindow::on_actionCalibrate_Camera_triggered() {}
void MainWindow::on_actionCircularArray_triggered() {}
void MainWindow::actionCircularArray_closed(int) {}
void MainWindow::on_actionDelete_Duplicate_Shapes_triggered() {}
void MainWindow::on_actionMove_Selection_triggered() {}
void MainWindow::on_actionMove_to_Upper_Left_triggered() {}
void MainWindow::on_actionMove_to_Upper_Right_triggered() {}
void MainWindow::on_actionMove_to_Lower_Left_triggered() {}
void MainWindow::on_actionMove_to_Lower_Right_triggered() {}
void MainWindow::on_actionMove_Laser_to_Selection_Center_triggered() {}
void MainWindow::on_actionMove_Laser_to_Upper_Left_of_Selection_triggered() {}
void MainWindow::on_actionMove_Laser_to_Upper_Right_of_Selection_triggered() {}
void MainWindow::on_actionMove_Laser_to_Lower_Left_of_Selection_triggered() {}
void MainWindow::on_actionMove_Laser_to_Lower_Right_of_Selection_triggered() {}
void MainWindow::on_actionMove_to_Left_triggered() {}
void MainWindow::on_actionMove_to_Right_triggered() {}
void MainWindow::on_actionMove_to_Top_triggered() {}
void MainWindow::on_actionMove_to_Bottom_triggered() {}
void MainWindow::on_actionMove_Laser_to_Top_of_Selection_triggered() {}
void MainWindow::on_actionMove_Laser_to_Bottom_of_Selection_triggered() {}
void MainWindow::on_actionMove_Laser_to_Left_of_Selection_triggered() {}
void MainWindow::on_actionMove_Laser_to_Right_of_Selection_triggered() {}
void MainWindow::on_actionDevice_Settings_triggered() {}
void MainWindow::on_actionUpload_new_Firmware_triggered() {}
void MainWindow::on_actionMove_to_Laser_Position_triggered() {}
void MainWindow::on_actionTrace_Image_triggered() {}
void MainWindow::on_actionEdit_Calibration_Value_triggered() {}
void MainWindow::on_actionRotary_Setup_triggered() {}
void MainWindow::on_actionFeeder_Setup_triggered() {}
void MainWindow::on_actionSelect_open_vectors_triggered() {}
void MainWindow::on_actionSelect_open_shapes_set_to_scan_triggered() {}
void MainWindow::on_actionSelect_layer_vectors_triggered() {}
void MainWindow::on_actionMachine_Settings_triggered() {}
void MainWindow::on_actionPush_forward_in_draw_order_triggered() {}
void MainWindow::on_actionPush_backward_in_draw_order_triggered() {}
void MainWindow::on_actionPush_to_front_triggered() {}
void MainWindow::on_actionPush_to_back_triggered() {}
void MainWindow::on_actionCalibrate_Camera_Alignment_triggered() {}
void MainWindow::on_actionScan_for_WIFI_Tarnix_2_devices_triggered() {}
void MainWindow::on_actionFind_Wifi_Device_triggered() {}
void MainWindow::on_actionSubtract_triggered() {}
void MainWindow::on_actionIntersection_triggered() {}
void MainWindow::on_actionUnion_triggered() {}
void MainWindow::on_action_ShowNotes_triggered() {}
void MainWindow::on_actionDelete_Overlapping_Lines_triggered() {}
void MainWindow::action_selectNext() {}
void MainWindow::action_selectPrev() {}
void MainWindow::on_actionTest_QNumEntry_triggered() {}
void MainWindow::on_actionSelect_Contained_Shapes_triggered() {}
void MainWindow::on_actionApply_Path_to_Text_triggered() {}
void MainWindow::on_actionEdit_Text_triggered() {}
void MainWindow::Edit_Text_closed_callback(int) {}
void MainWindow::on_actionApply_Crop_Path_to_Image_triggered() {}
void MainWindow::on_actionRemove_Crop_from_Image_triggered() {}
void MainWindow::on_actionFlatten_Image_Crop_triggered() {}
void MainWindow::on_actionCopy_Along_Path_triggered() {}
void MainWindow::on_actionFlatten_Array_triggered() {}
void MainWindow::on_actionClose_selected_shapes_with_tolerance_triggered() {}
void MainWindow::on_actionFocus_Test_triggered() {}
void MainWindow::on_ewEdit_customContextMenuRequested(const QPoint&) {}
void MainWindow::on_actionCenter_Finder_triggered() {}
void MainWindow::on_actionSet_Second_Target_Position_triggered() {}
void MainWindow::on_actionReset_Print_Cut_triggered() {}
void MainWindow::on_actionPnCWizard_triggered() {}
void MainWindow::on_actionBoolean_Tools_triggered() {}
void MainWindow::on_actionAlignment_Tools_triggered() {}
void MainWindow::on_actionCamera_Chooser_triggered() {}
void MainWindow::on_actionLock_Selected_Shapes_triggered() {}
void MainWindow::on_actionUnlock_Selected_Shapes_triggered() {}
void MainWindow::on_actionCut_Shapes_triggered() {}
void MainWindow::CreateBarCode_CallBack(int) {}
void MainWindow::EditBarCode_CallBack(int) {}
void MainWindow::on_actionRubber_band_outline_from_selection_triggered() {}
void MainWindow::on_actionInterval_Test_triggered() {}
void MainWindow::on_actionAdjust_Image_triggered() {}
void MainWindow::on_actionNest_Selected_triggered() {}
void MainWindow::on_actionRemove_Backup_Path_triggered() {}
void MainWindow::on_actionAuto_Group_triggered() {}
void MainWindow::on_actionMaterial_Test_Galvo_triggered() {}
void MainWindow::on_actionLens_Correction_Test_triggered() {}
void MainWindow::on_actionResize_Slots_triggered() {}
void MainWindow::actionResize_Slots_closed(int) {}
void MainWindow::on_actionEdit_Hotkeys_triggered() {}
void MainWindow::on_actionSelect_shapes_smaller_than_selected_triggered() {}
void MainWindow::on_actionExport_Vendor_Bundle_triggered() {}
void MainWindow::on_actionExport_Bundle_triggered() {}
void MainWindow::on_actionImport_Bundle_triggered() {}
void MainWindow::on_actionToggle_Side_Panels_triggered() {}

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
void MainWindow::start_auto_update_check() {}

// Reactions that do nothing by design (not pending: nothing is missing).
void MainWindow::CheckLinuxArch() {}
void MainWindow::action_measureToolClosed() {}
void MainWindow::on_actionEdit_GameControllers_triggered() {}
