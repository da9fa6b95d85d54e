/*
 * Joins the controls of the main window's form to the window's own member functions, one signal to
 * one slot, with no logic in between. The work is done in the slots; what is decided here is which
 * signal a slot hears, and so whether it runs for the user's actions alone or also when the
 * program changes the control. The list leans on the form's objects, so the form must be built
 * before it runs, and it must run once, because a second pass would double the connections. The
 * help slot is the one that is also called directly, by the first show of the window.
 */
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

// The form's controls reach their slots ("on_" + object name + "_" +
// signal) through the connections below, made once right after the form is
// built. Qt's by-name matching would find the same pairs, but it compares
// every slot of the window with every object of the form, which is a
// noticeable share of each start; the form therefore says
// connectslotsbyname="false". A slot added for a control of the form is
// connected here too (MainWindowTable.EveryFormSlotHearsTheSignalItIsNamedAfter
// lists what is missing).
void MainWindow::ConnectFormSlots()
{
    // The slot name takes over the object name letter for letter, underscore included: action_New
    // gives on_action_New_triggered, while actionSave_As below gives on_actionSave_As_triggered.
    // Signals and slots are given as member pointers, so a control removed from the form or a slot
    // with unfitting parameters stops the build instead of leaving a dead menu entry. The price is
    // that a slot connected here cannot be given a second overload without a cast, since its plain
    // address would then be ambiguous.
    connect(ui->action_New, &QAction::triggered, this, &MainWindow::on_action_New_triggered);
    connect(ui->action_Open, &QAction::triggered, this, &MainWindow::on_action_Open_triggered);
    // No connection type is passed in this list, so Qt's automatic one applies: with sender and
    // window in the same thread, the slot runs inside the emit and has finished before the
    // control's own code goes on. It also means that no duplicate check is made. If this function
    // ran twice, or if by-name connecting were switched on again as well, one click on Save would
    // call its slot twice, and a slot that flips a state would undo itself.
    connect(ui->action_Save, &QAction::triggered, this, &MainWindow::on_action_Save_triggered);
    connect(ui->actionSave_As, &QAction::triggered, this, &MainWindow::on_actionSave_As_triggered);
    // The alignment actions have near twins: actionAlign_Vertically and
    // actionAlign_Vertical_Centers are two objects with two slots, and so are the horizontal pair
    // further down. The words differ little, so compare the whole name on both sides of the
    // connect call when you add or move one.
    connect(ui->actionAlign_Vertically, &QAction::triggered, this, &MainWindow::on_actionAlign_Vertically_triggered);
    connect(ui->actionAlign_Left, &QAction::triggered, this, &MainWindow::on_actionAlign_Left_triggered);
    connect(ui->actionAlign_Right, &QAction::triggered, this, &MainWindow::on_actionAlign_Right_triggered);
    connect(ui->actionAlign_Vertical_Centers, &QAction::triggered, this,
            &MainWindow::on_actionAlign_Vertical_Centers_triggered);
    connect(ui->actionAlign_Horizontally, &QAction::triggered, this,
            &MainWindow::on_actionAlign_Horizontally_triggered);
    connect(ui->actionAlign_Top, &QAction::triggered, this, &MainWindow::on_actionAlign_Top_triggered);
    connect(ui->actionAlign_Bottom, &QAction::triggered, this, &MainWindow::on_actionAlign_Bottom_triggered);
    connect(ui->actionAlign_Horizontal_Centers, &QAction::triggered, this,
            &MainWindow::on_actionAlign_Horizontal_Centers_triggered);
    connect(ui->actionAlign_Centers, &QAction::triggered, this, &MainWindow::on_actionAlign_Centers_triggered);
    connect(ui->actionFlip_Vertical, &QAction::triggered, this, &MainWindow::on_actionFlip_Vertical_triggered);
    connect(ui->actionFlip_Horizontal, &QAction::triggered, this, &MainWindow::on_actionFlip_Horizontal_triggered);
    connect(ui->actionRotate_90_Clockwise, &QAction::triggered, this,
            &MainWindow::on_actionRotate_90_Clockwise_triggered);
    connect(ui->actionRotate_90_Counter_Clockwise, &QAction::triggered, this,
            &MainWindow::on_actionRotate_90_Counter_Clockwise_triggered);
    connect(ui->actionReset_to_Default_Layout, &QAction::triggered, this,
            &MainWindow::on_actionReset_to_Default_Layout_triggered);
    // The tool actions are heard through triggered, which is sent when the user picks the action
    // from a menu, a toolbar or by its shortcut, and when code calls trigger(). It is not sent by
    // setChecked(). Code that wants to change the tool and have its slot run must therefore call
    // trigger() or the slot itself; checking the action alone moves the mark and leaves the slot
    // uncalled.
    connect(ui->actionSelect, &QAction::triggered, this, &MainWindow::on_actionSelect_triggered);
    connect(ui->actionDraw_Lines, &QAction::triggered, this, &MainWindow::on_actionDraw_Lines_triggered);
    connect(ui->actionRectangle, &QAction::triggered, this, &MainWindow::on_actionRectangle_triggered);
    connect(ui->actionEllipse, &QAction::triggered, this, &MainWindow::on_actionEllipse_triggered);
    connect(ui->actionPolygon, &QAction::triggered, this, &MainWindow::on_actionPolygon_triggered);
    connect(ui->actionEditNodes, &QAction::triggered, this, &MainWindow::on_actionEditNodes_triggered);
    connect(ui->actionScissors, &QAction::triggered, this, &MainWindow::on_actionScissors_triggered);
    connect(ui->actionAddTabs, &QAction::triggered, this, &MainWindow::on_actionAddTabs_triggered);
    connect(ui->actionPan_Drag_View, &QAction::triggered, this, &MainWindow::on_actionPan_Drag_View_triggered);
    // Not to be confused with actionEdit_Text near the end of the list. The two object names
    // differ by one underscore, yet they are separate actions with separate slots,
    // on_actionEditText_triggered here and on_actionEdit_Text_triggered there.
    connect(ui->actionEditText, &QAction::triggered, this, &MainWindow::on_actionEditText_triggered);
    connect(ui->actionCreate_BarCode, &QAction::triggered, this, &MainWindow::on_actionCreate_BarCode_triggered);
    connect(ui->actionPosition_Laser, &QAction::triggered, this, &MainWindow::on_actionPosition_Laser_triggered);
    connect(ui->actionStart_Points, &QAction::triggered, this, &MainWindow::on_actionStart_Points_triggered);
    connect(ui->actionRound_Corners, &QAction::triggered, this, &MainWindow::on_actionRound_Corners_triggered);
    connect(ui->actionPathTree_Debug, &QAction::triggered, this, &MainWindow::on_actionPathTree_Debug_triggered);
    connect(ui->actionMeasure, &QAction::triggered, this, &MainWindow::on_actionMeasure_triggered);
    connect(ui->actionTwo_Point_Rotate_Scale, &QAction::triggered, this,
            &MainWindow::on_actionTwo_Point_Rotate_Scale_triggered);
    connect(ui->actionWarp_Selection, &QAction::triggered, this, &MainWindow::on_actionWarp_Selection_triggered);
    connect(ui->actionDeform_Selection, &QAction::triggered, this, &MainWindow::on_actionDeform_Selection_triggered);
    connect(ui->actionShape_Maker, &QAction::triggered, this, &MainWindow::on_actionShape_Maker_triggered);
    connect(ui->actionExport_Prefs, &QAction::triggered, this, &MainWindow::on_actionExport_Prefs_triggered);
    connect(ui->actionImport_Prefs, &QAction::triggered, this, &MainWindow::on_actionImport_Prefs_triggered);
    connect(ui->actionLoad_Prefs_Backup, &QAction::triggered, this, &MainWindow::on_actionLoad_Prefs_Backup_triggered);
    connect(ui->actionOpen_prefs_folder, &QAction::triggered, this, &MainWindow::on_actionOpen_prefs_folder_triggered);
    // Undo is tied to its slot whatever state the document is in. A disabled QAction does not send
    // triggered, neither from the menu nor from its shortcut, so disabling the action is enough to
    // keep the slot from being reached this way. A direct call of the slot goes past that barrier.
    connect(ui->actionUndo, &QAction::triggered, this, &MainWindow::on_actionUndo_triggered);
    // An action may own several shortcuts, and they share this single connection: whichever key is
    // pressed, triggered is sent and the same slot runs. RunHelpDialog reads the same set through
    // shortcuts() and joins it with commas, so a further key for Redo needs no new line here and
    // still appears in the help.
    connect(ui->actionRedo, &QAction::triggered, this, &MainWindow::on_actionRedo_triggered);
    // The names beginning with actionCut belong to different commands: this one, the numbered
    // actionCut_0 to actionCut_29, and actionCut_Shapes much further down. They share a prefix and
    // nothing else in this list, so a search for the bare prefix finds more than one family.
    connect(ui->actionCut, &QAction::triggered, this, &MainWindow::on_actionCut_triggered);
    connect(ui->actionCopy, &QAction::triggered, this, &MainWindow::on_actionCopy_triggered);
    connect(ui->actionPaste, &QAction::triggered, this, &MainWindow::on_actionPaste_triggered);
    connect(ui->actionDuplicate, &QAction::triggered, this, &MainWindow::on_actionDuplicate_triggered);
    connect(ui->actionCrop_Image, &QAction::triggered, this, &MainWindow::on_actionCrop_Image_triggered);
    connect(ui->actionRefresh_Image, &QAction::triggered, this, &MainWindow::on_actionRefresh_Image_triggered);
    connect(ui->actionReplace_Image, &QAction::triggered, this, &MainWindow::on_actionReplace_Image_triggered);
    connect(ui->actionReplace_Image_To_Fit, &QAction::triggered, this,
            &MainWindow::on_actionReplace_Image_To_Fit_triggered);
    connect(ui->actionEdit_Array, &QAction::triggered, this, &MainWindow::on_actionEdit_Array_triggered);
    connect(ui->actionAdd_To_Array, &QAction::triggered, this, &MainWindow::on_actionAdd_To_Array_triggered);
    connect(ui->actionRemove_From_Array, &QAction::triggered, this, &MainWindow::on_actionRemove_From_Array_triggered);
    connect(ui->actionDuplicate_Array, &QAction::triggered, this, &MainWindow::on_actionDuplicate_Array_triggered);
    connect(ui->actionExit_Array, &QAction::triggered, this, &MainWindow::on_actionExit_Array_triggered);
    connect(ui->actionEdit_BarCode, &QAction::triggered, this, &MainWindow::on_actionEdit_BarCode_triggered);
    connect(ui->actionTaper_Warp, &QAction::triggered, this, &MainWindow::on_actionTaper_Warp_triggered);
    connect(ui->actionDock_Left, &QAction::triggered, this, &MainWindow::on_actionDock_Left_triggered);
    connect(ui->actionDock_Right, &QAction::triggered, this, &MainWindow::on_actionDock_Right_triggered);
    connect(ui->actionDock_Up, &QAction::triggered, this, &MainWindow::on_actionDock_Up_triggered);
    connect(ui->actionDock_Down, &QAction::triggered, this, &MainWindow::on_actionDock_Down_triggered);
    connect(ui->actionZoom_to_Page, &QAction::triggered, this, &MainWindow::on_actionZoom_to_Page_triggered);
    connect(ui->actionZoom_In, &QAction::triggered, this, &MainWindow::on_actionZoom_In_triggered);
    connect(ui->actionZoom_Out, &QAction::triggered, this, &MainWindow::on_actionZoom_Out_triggered);
    // For a checkable action Qt flips the check mark first and sends triggered afterwards, so a
    // slot that asks isChecked() sees the new state. In an exclusive group, picking the action
    // that is already checked leaves the mark in place but still sends triggered. A view slot can
    // therefore be called for the view already shown and has to cope with that.
    connect(ui->actionView_Wireframe_Coarse, &QAction::triggered, this,
            &MainWindow::on_actionView_Wireframe_Coarse_triggered);
    connect(ui->actionView_Wireframe_Smooth, &QAction::triggered, this,
            &MainWindow::on_actionView_Wireframe_Smooth_triggered);
    connect(ui->actionView_Filled_Coarse, &QAction::triggered, this,
            &MainWindow::on_actionView_Filled_Coarse_triggered);
    connect(ui->actionView_Filled_Smooth, &QAction::triggered, this,
            &MainWindow::on_actionView_Filled_Smooth_triggered);
    connect(ui->actionToggle_Wireframe_Filled, &QAction::triggered, this,
            &MainWindow::on_actionToggle_Wireframe_Filled_triggered);
    connect(ui->actionDebug_Drawing, &QAction::triggered, this, &MainWindow::on_actionDebug_Drawing_triggered);
    connect(ui->actionDebug_BezierPoints, &QAction::triggered, this,
            &MainWindow::on_actionDebug_BezierPoints_triggered);
    connect(ui->actionDebug_BoundingBox, &QAction::triggered, this, &MainWindow::on_actionDebug_BoundingBox_triggered);
    connect(ui->actionDebug_ClosingPrim, &QAction::triggered, this, &MainWindow::on_actionDebug_ClosingPrim_triggered);
    // Buttons use clicked, the counterpart of triggered: it comes from a mouse click, from the
    // keyboard or from a call of click(), and a disabled button does not send it for the user. It
    // carries the checked state as a bool, which a slot without parameters simply drops.
    connect(ui->pbShowLaserPos, &QPushButton::clicked, this, &MainWindow::on_pbShowLaserPos_clicked);
    connect(ui->actionShow_Properties, &QAction::triggered, this, &MainWindow::on_actionShow_Properties_triggered);
    connect(ui->actionInspect_Project_Shapes, &QAction::triggered, this,
            &MainWindow::on_actionInspect_Project_Shapes_triggered);
    connect(ui->actionPrint, &QAction::triggered, this, &MainWindow::on_actionPrint_triggered);
    connect(ui->actionPrint_Color, &QAction::triggered, this, &MainWindow::on_actionPrint_Color_triggered);
    connect(ui->actionExit, &QAction::triggered, this, &MainWindow::on_actionExit_triggered);
    // These three check boxes are connected by clicked, not by stateChanged. Setting them from
    // stored values with setChecked() therefore does not run their slots, and code that does so
    // must bring the depending state up to date itself. Changing the signal to stateChanged would
    // make such a refresh act like an answer of the user.
    connect(ui->cbCutSelected, &QCheckBox::clicked, this, &MainWindow::on_cbCutSelected_clicked);
    connect(ui->cbSelectionOrigin, &QCheckBox::clicked, this, &MainWindow::on_cbSelectionOrigin_clicked);
    connect(ui->cbOptimize, &QCheckBox::clicked, this, &MainWindow::on_cbOptimize_clicked);
    connect(ui->pbRunFile, &QPushButton::clicked, this, &MainWindow::on_pbRunFile_clicked);
    // QComboBox has no popupShown signal, so this one comes from the derived widget and is
    // separate from the selection signal connected further down. The slot is told that the list is
    // opening, not that a port was chosen. If entries are changed while the popup is handled,
    // currentIndexChanged may be sent as a result, and its slot then runs nested inside this one.
    connect(ui->cbSerialPort, &QDynamicComboBox::popupShown, this, &MainWindow::on_cbSerialPort_popupShown);
    // stateChanged follows the box itself, whoever changes it, and passes an int: 0 for unchecked,
    // 1 for partly checked, 2 for checked. Testing the value for being 1 would miss an ordinary
    // tick. A setChecked() that really alters the box runs the slot at once, and one that repeats
    // the present state sends nothing. Code that merely loads a value into the box has to block
    // its signals if the slot is not meant to run.
    connect(ui->cbRotaryEnabled, &QCheckBox::stateChanged, this, &MainWindow::on_cbRotaryEnabled_stateChanged);
    connect(ui->cbCylCorEnabled, &QCheckBox::stateChanged, this, &MainWindow::on_cbCylCorEnabled_stateChanged);
    connect(ui->actionCapture_Camera_Image, &QAction::triggered, this,
            &MainWindow::on_actionCapture_Camera_Image_triggered);
    connect(ui->actionGet_Controller_Info, &QAction::triggered, this,
            &MainWindow::on_actionGet_Controller_Info_triggered);
    // The actions for the first and the second target position stand far apart in this list; the
    // second is near the end, beside the reset. That has no effect on how they work, because
    // different senders do not depend on the order in which they were connected. Order would
    // matter just where one signal has several slots, which Qt calls in the order of connection.
    connect(ui->actionSet_First_Target_Position, &QAction::triggered, this,
            &MainWindow::on_actionSet_First_Target_Position_triggered);
    connect(ui->actionAlign_Output_to_Targets, &QAction::triggered, this,
            &MainWindow::on_actionAlign_Output_to_Targets_triggered);
    connect(ui->actionAlign_Output_to_Targets_no_scaling, &QAction::triggered, this,
            &MainWindow::on_actionAlign_Output_to_Targets_no_scaling_triggered);
    // customContextMenuRequested is declared in QWidget and is sent when the widget's context menu
    // policy is Qt::CustomContextMenu. With another policy this connection stands but stays
    // silent, so the policy has to be set along with it. The signal hands over a position in the
    // widget's own coordinates, which must be mapped to the screen before a menu can open there.
    connect(ui->cbDeviceList, &QDeviceComboBox::customContextMenuRequested, this,
            &MainWindow::on_cbDeviceList_customContextMenuRequested);
    connect(ui->actionSave_cut_file, &QAction::triggered, this, &MainWindow::on_actionSave_cut_file_triggered);
    connect(ui->actionPreview, &QAction::triggered, this, &MainWindow::on_actionPreview_triggered);
    connect(ui->pbRescan, &QPushButton::clicked, this, &MainWindow::on_pbRescan_clicked);
    // triggered reports that the action was activated, not how long a key is held, and there is no
    // matching signal for the release. A QAction repeats by default while its shortcut is held
    // down, if the keyboard repeats, so one long press can reach a jog slot many times. Turn off
    // autoRepeat on the action if one press has to mean one call.
    connect(ui->actionJog_Laser_Left, &QAction::triggered, this, &MainWindow::on_actionJog_Laser_Left_triggered);
    connect(ui->actionJog_Laser_Right, &QAction::triggered, this, &MainWindow::on_actionJog_Laser_Right_triggered);
    connect(ui->actionJog_Laser_Down, &QAction::triggered, this, &MainWindow::on_actionJog_Laser_Down_triggered);
    connect(ui->actionJog_Laser_Up, &QAction::triggered, this, &MainWindow::on_actionJog_Laser_Up_triggered);
    // The laser commands exist as actions and, in part, as buttons: actionStartLaser and pbStart,
    // actionPause_Laser and pbPause, actionStop_Laser and pbStop, actionHome_Laser and pbHome.
    // Both forms have a slot of their own, and nothing in this list links the two. A check added
    // to one slot does not cover the other unless they share the code behind it, and disabling the
    // action does not disable the button.
    connect(ui->actionStartLaser, &QAction::triggered, this, &MainWindow::on_actionStartLaser_triggered);
    connect(ui->actionSend_to_Laser, &QAction::triggered, this, &MainWindow::on_actionSend_to_Laser_triggered);
    connect(ui->actionHome_Laser, &QAction::triggered, this, &MainWindow::on_actionHome_Laser_triggered);
    connect(ui->actionGo_to_User_Origin, &QAction::triggered, this, &MainWindow::on_actionGo_to_User_Origin_triggered);
    connect(ui->actionFrame_Laser, &QAction::triggered, this, &MainWindow::on_actionFrame_Laser_triggered);
    connect(ui->actionRubber_Band_Frame_Laser, &QAction::triggered, this,
            &MainWindow::on_actionRubber_Band_Frame_Laser_triggered);
    connect(ui->actionRepeat_Marking, &QAction::triggered, this, &MainWindow::on_actionRepeat_Marking_triggered);
    connect(ui->action9_Point_Correction, &QAction::triggered, this,
            &MainWindow::on_action9_Point_Correction_triggered);
    connect(ui->actionNew_Window, &QAction::triggered, this, &MainWindow::on_actionNew_Window_triggered);
    connect(ui->actionProfile_Manager, &QAction::triggered, this, &MainWindow::on_actionProfile_Manager_triggered);
    // The one action here heard through toggled instead of triggered. toggled is sent when the
    // check state changes by whatever means, setChecked() included, so restoring the mark from a
    // stored setting after this point also runs the slot. With triggered, that restore would move
    // the mark without the slot learning of it. The action has to be checkable for the signal to
    // come.
    connect(ui->actionEnable_Debug_Log, &QAction::toggled, this, &MainWindow::on_actionEnable_Debug_Log_toggled);
    connect(ui->pbStart, &QPushButton::clicked, this, &MainWindow::on_pbStart_clicked);
    connect(ui->pbSaveToUFile, &QPushButton::clicked, this, &MainWindow::on_pbSaveToUFile_clicked);
    connect(ui->pbSendFile, &QPushButton::clicked, this, &MainWindow::on_pbSendFile_clicked);
    // The devices button has two entries: this one for a request for its context menu, and an
    // ordinary click, connected much further down by on_pbDevices_clicked. Look for both when the
    // behaviour of the button is to change.
    connect(ui->pbDevices, &QPushButton::customContextMenuRequested, this,
            &MainWindow::on_pbDevices_customContextMenuRequested);
    connect(ui->pbStop, &QPushButton::clicked, this, &MainWindow::on_pbStop_clicked);
    connect(ui->pbPause, &QPushButton::clicked, this, &MainWindow::on_pbPause_clicked);
    connect(ui->pbFrame, &QPushButton::clicked, this, &MainWindow::on_pbFrame_clicked);
    connect(ui->pbHome, &QPushButton::clicked, this, &MainWindow::on_pbHome_clicked);
    connect(ui->pbHomeAlternate, &QPushButton::clicked, this, &MainWindow::on_pbHomeAlternate_clicked);
    connect(ui->pbGotoUserOrigin, &QPushButton::clicked, this, &MainWindow::on_pbGotoUserOrigin_clicked);
    connect(ui->pbOFrame, &QPushButton::clicked, this, &MainWindow::on_pbOFrame_clicked);
    // qOverload<int> picks the form of the signal that carries the index, which is needed wherever
    // currentIndexChanged also exists with another parameter. Changes made by code are reported
    // too. Clearing a filled box and adding three entries sends -1 when it empties and 0 when the
    // first new entry becomes current, so the slot runs twice without the user having touched the
    // box. It must accept -1 as no selection.
    connect(ui->cbSerialPort, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::on_cbSerialPort_currentIndexChanged);
    // Filling the device list after this connection runs the slot while the list is still being
    // built. Code that refills it should block the box's signals or be ready for calls with a
    // half-filled list, then select the wanted entry at the end. Selecting the entry that is
    // already current sends nothing, so a refresh that relies on the slot must call it directly in
    // that case.
    connect(ui->cbDeviceList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::on_cbDeviceList_currentIndexChanged);
    connect(ui->cbCutOrigin, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::on_cbCutOrigin_currentIndexChanged);
    connect(ui->actionPause_Laser, &QAction::triggered, this, &MainWindow::on_actionPause_Laser_triggered);
    connect(ui->actionStop_Laser, &QAction::triggered, this, &MainWindow::on_actionStop_Laser_triggered);
    connect(ui->actionILaser_Device_Information, &QAction::triggered, this,
            &MainWindow::on_actionILaser_Device_Information_triggered);
    connect(ui->cbSerialPort, &QDynamicComboBox::customContextMenuRequested, this,
            &MainWindow::on_cbSerialPort_customContextMenuRequested);
    // Thirty actions, numbered 0 to 29, with one slot apiece. triggered passes the check state and
    // no number, so the slot can tell which action it serves by being the slot of that name. The
    // numbering begins at 0, so actionCut_29 is the thirtieth; a further one needs an action in
    // the form, a slot and a line here.
    connect(ui->actionCut_0, &QAction::triggered, this, &MainWindow::on_actionCut_0_triggered);
    connect(ui->actionCut_1, &QAction::triggered, this, &MainWindow::on_actionCut_1_triggered);
    connect(ui->actionCut_2, &QAction::triggered, this, &MainWindow::on_actionCut_2_triggered);
    connect(ui->actionCut_3, &QAction::triggered, this, &MainWindow::on_actionCut_3_triggered);
    connect(ui->actionCut_4, &QAction::triggered, this, &MainWindow::on_actionCut_4_triggered);
    connect(ui->actionCut_5, &QAction::triggered, this, &MainWindow::on_actionCut_5_triggered);
    connect(ui->actionCut_6, &QAction::triggered, this, &MainWindow::on_actionCut_6_triggered);
    connect(ui->actionCut_7, &QAction::triggered, this, &MainWindow::on_actionCut_7_triggered);
    connect(ui->actionCut_8, &QAction::triggered, this, &MainWindow::on_actionCut_8_triggered);
    connect(ui->actionCut_9, &QAction::triggered, this, &MainWindow::on_actionCut_9_triggered);
    connect(ui->actionCut_10, &QAction::triggered, this, &MainWindow::on_actionCut_10_triggered);
    connect(ui->actionCut_11, &QAction::triggered, this, &MainWindow::on_actionCut_11_triggered);
    connect(ui->actionCut_12, &QAction::triggered, this, &MainWindow::on_actionCut_12_triggered);
    connect(ui->actionCut_13, &QAction::triggered, this, &MainWindow::on_actionCut_13_triggered);
    connect(ui->actionCut_14, &QAction::triggered, this, &MainWindow::on_actionCut_14_triggered);
    connect(ui->actionCut_15, &QAction::triggered, this, &MainWindow::on_actionCut_15_triggered);
    connect(ui->actionCut_16, &QAction::triggered, this, &MainWindow::on_actionCut_16_triggered);
    connect(ui->actionCut_17, &QAction::triggered, this, &MainWindow::on_actionCut_17_triggered);
    connect(ui->actionCut_18, &QAction::triggered, this, &MainWindow::on_actionCut_18_triggered);
    connect(ui->actionCut_19, &QAction::triggered, this, &MainWindow::on_actionCut_19_triggered);
    connect(ui->actionCut_20, &QAction::triggered, this, &MainWindow::on_actionCut_20_triggered);
    connect(ui->actionCut_21, &QAction::triggered, this, &MainWindow::on_actionCut_21_triggered);
    connect(ui->actionCut_22, &QAction::triggered, this, &MainWindow::on_actionCut_22_triggered);
    connect(ui->actionCut_23, &QAction::triggered, this, &MainWindow::on_actionCut_23_triggered);
    connect(ui->actionCut_24, &QAction::triggered, this, &MainWindow::on_actionCut_24_triggered);
    connect(ui->actionCut_25, &QAction::triggered, this, &MainWindow::on_actionCut_25_triggered);
    connect(ui->actionCut_26, &QAction::triggered, this, &MainWindow::on_actionCut_26_triggered);
    connect(ui->actionCut_27, &QAction::triggered, this, &MainWindow::on_actionCut_27_triggered);
    connect(ui->actionCut_28, &QAction::triggered, this, &MainWindow::on_actionCut_28_triggered);
    connect(ui->actionCut_29, &QAction::triggered, this, &MainWindow::on_actionCut_29_triggered);
    // These two have a numbering of their own that begins at 1, unlike the series above which
    // begins at 0. actionToolCut_1 and actionCut_1 are different actions with different slots.
    connect(ui->actionToolCut_1, &QAction::triggered, this, &MainWindow::on_actionToolCut_1_triggered);
    connect(ui->actionToolCut_2, &QAction::triggered, this, &MainWindow::on_actionToolCut_2_triggered);
    // The tree of cut settings feeds five slots, spread over the lines below. They overlap:
    // pressing on another row normally changes the selection first, the release then brings
    // itemClicked, and a double click follows after a first click has already been delivered.
    // Selection changes made by code, such as rebuilding the rows, arrive here as well, so the
    // slot must also cope with nothing being selected.
    connect(ui->tvCutSettings, &QDragTreeWidget::itemSelectionChanged, this,
            &MainWindow::on_tvCutSettings_itemSelectionChanged);
    // The number boxes for power, passes, speed, frequency, pulse width and the two heights are
    // heard twice. valueChanged follows the number as it changes, and editingFinished comes on
    // Enter or when the box loses focus. With keyboard tracking on and a range that admits both,
    // typing 25 sends valueChanged with 2, then with 25, and later one editingFinished. The latter
    // carries no value and can come without a change, for instance on leaving the box after Enter.
    connect(ui->sbMinPower, &QDoubleSpinBox::editingFinished, this, &MainWindow::on_sbMinPower_editingFinished);
    connect(ui->sbMinPower, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::on_sbMinPower_valueChanged);
    // The upper power is wired just like the lower one, and this list sets no rule between the
    // two. If one slot corrects the other box through setValue(), that box's valueChanged slot
    // runs at once, inside the first. Such a pair has to settle after one round, which it does
    // when the second slot leaves the first value alone, because setting an equal value sends
    // nothing.
    connect(ui->sbMaxPower, &QDoubleSpinBox::editingFinished, this, &MainWindow::on_sbMaxPower_editingFinished);
    connect(ui->sbMaxPower, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::on_sbMaxPower_valueChanged);
    // The passes box is a QSpinBox, so its valueChanged is picked with qOverload<int> and hands
    // over whole numbers; the neighbours are QDoubleSpinBox and need qOverload<double>. Changing
    // the widget type in the form means changing both connections here, or the build stops.
    connect(ui->sbNumberOfPasses, &QSpinBox::editingFinished, this, &MainWindow::on_sbNumberOfPasses_editingFinished);
    connect(ui->sbNumberOfPasses, qOverload<int>(&QSpinBox::valueChanged), this,
            &MainWindow::on_sbNumberOfPasses_valueChanged);
    connect(ui->pbDecPriority, &QPushButton::clicked, this, &MainWindow::on_pbDecPriority_clicked);
    connect(ui->pbIncPriority, &QPushButton::clicked, this, &MainWindow::on_pbIncPriority_clicked);
    connect(ui->pbDeleteLayer, &QPushButton::clicked, this, &MainWindow::on_pbDeleteLayer_clicked);
    connect(ui->sbSpeed, &QDoubleSpinBox::editingFinished, this, &MainWindow::on_sbSpeed_editingFinished);
    connect(ui->sbSpeed, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &MainWindow::on_sbSpeed_valueChanged);
    // doubleClicked is the view's signal and passes a QModelIndex, while itemClicked further down
    // passes the tree item and a column. The two slots therefore receive different things for the
    // same row.
    connect(ui->tvCutSettings, &QDragTreeWidget::doubleClicked, this, &MainWindow::on_tvCutSettings_doubleClicked);
    connect(ui->sbFrequency, &QDoubleSpinBox::editingFinished, this, &MainWindow::on_sbFrequency_editingFinished);
    connect(ui->sbFrequency, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::on_sbFrequency_valueChanged);
    connect(ui->sbQPulseWidth, &QDoubleSpinBox::editingFinished, this, &MainWindow::on_sbQPulseWidth_editingFinished);
    connect(ui->sbQPulseWidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::on_sbQPulseWidth_valueChanged);
    // The interval box is a QNumEntry and has one connection, to editingFinished, with no
    // valueChanged beside it as the other number boxes have. Its slot hears of the finished entry,
    // and steps on the way to it are not reported through this list.
    connect(ui->sbInterval, &QNumEntry::editingFinished, this, &MainWindow::on_sbInterval_editingFinished);
    // For Qt's scrolling views the position in this signal is relative to the viewport, not to the
    // outer frame. It can be given to itemAt() as it is, and it is the viewport's mapToGlobal()
    // that yields the place for a menu. A request over the empty area below the rows has no item
    // under it.
    connect(ui->tvCutSettings, &QDragTreeWidget::customContextMenuRequested, this,
            &MainWindow::on_tvCutSettings_customContextMenuRequested);
    connect(ui->sbMaterialHeight, &QDoubleSpinBox::editingFinished, this,
            &MainWindow::on_sbMaterialHeight_editingFinished);
    connect(ui->sbMaterialHeight, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::on_sbMaterialHeight_valueChanged);
    connect(ui->sbSupportHeight, &QDoubleSpinBox::editingFinished, this,
            &MainWindow::on_sbSupportHeight_editingFinished);
    connect(ui->sbSupportHeight, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::on_sbSupportHeight_valueChanged);
    connect(ui->tvCutSettings, &QDragTreeWidget::itemClicked, this, &MainWindow::on_tvCutSettings_itemClicked);
    // itemMoved is not a signal of QTreeWidget but one of the derived tree. It is separate from
    // the selection and click signals above, so work that depends on the order of the rows belongs
    // behind this one and not behind a click.
    connect(ui->tvCutSettings, &QDragTreeWidget::itemMoved, this, &MainWindow::on_tvCutSettings_itemMoved);
    connect(ui->pbCopyCut, &QPushButton::clicked, this, &MainWindow::on_pbCopyCut_clicked);
    connect(ui->pbPasteCut, &QPushButton::clicked, this, &MainWindow::on_pbPasteCut_clicked);
    // This box uses stateChanged, while the two radio buttons after it use clicked. Showing the
    // values of another layer with setChecked() thus runs the slot of the check box if its state
    // differs, but not those of the radio buttons. Block the signals of the box while it is being
    // filled for display.
    connect(ui->cbLaserEnabled, &QCheckBox::stateChanged, this, &MainWindow::on_cbLaserEnabled_stateChanged);
    connect(ui->rbLaser1, &QRadioButton::clicked, this, &MainWindow::on_rbLaser1_clicked);
    connect(ui->rbLaser2, &QRadioButton::clicked, this, &MainWindow::on_rbLaser2_clicked);
    // Three sets of three follow the same pattern: enable, disable and invert for the enabled
    // layers, show, hide and invert for the visible ones, and enable, disable and invert for air.
    // They have separate slots, and a new set action has to be connected in the same manner. If
    // such a slot then updates cbLaserEnabled, the stateChanged connection above runs too.
    connect(ui->actionEnable_all_cut_layers, &QAction::triggered, this,
            &MainWindow::on_actionEnable_all_cut_layers_triggered);
    connect(ui->actionDisable_all_cut_layers, &QAction::triggered, this,
            &MainWindow::on_actionDisable_all_cut_layers_triggered);
    connect(ui->actionInvert_enabled_cut_layers, &QAction::triggered, this,
            &MainWindow::on_actionInvert_enabled_cut_layers_triggered);
    connect(ui->actionShow_all_cut_layers, &QAction::triggered, this,
            &MainWindow::on_actionShow_all_cut_layers_triggered);
    connect(ui->actionHide_all_cut_layers, &QAction::triggered, this,
            &MainWindow::on_actionHide_all_cut_layers_triggered);
    connect(ui->actionInvert_visible_cut_layers, &QAction::triggered, this,
            &MainWindow::on_actionInvert_visible_cut_layers_triggered);
    connect(ui->actionSort_Cuts_Last, &QAction::triggered, this, &MainWindow::on_actionSort_Cuts_Last_triggered);
    connect(ui->actionEnable_all_air, &QAction::triggered, this, &MainWindow::on_actionEnable_all_air_triggered);
    connect(ui->actionDisable_all_air, &QAction::triggered, this, &MainWindow::on_actionDisable_all_air_triggered);
    connect(ui->actionInvert_all_air, &QAction::triggered, this, &MainWindow::on_actionInvert_all_air_triggered);
    connect(ui->pbUnlinkLayer, &QPushButton::clicked, this, &MainWindow::on_pbUnlinkLayer_clicked);
    // currentChanged is sent for changes made by code as well as by the user, and it passes -1
    // when no tab is current. Adding the first tab to an empty bar or removing the current one can
    // call the slot, so it must check the index before using it.
    connect(ui->tabCuts, &QTabBar::currentChanged, this, &MainWindow::on_tabCuts_currentChanged);
    connect(ui->actionImport, &QAction::triggered, this, &MainWindow::on_actionImport_triggered);
    connect(ui->actionExport, &QAction::triggered, this, &MainWindow::on_actionExport_triggered);
    connect(ui->actionSave_Processed_Bitmap, &QAction::triggered, this,
            &MainWindow::on_actionSave_Processed_Bitmap_triggered);
    connect(ui->actionSave_Background_Capture, &QAction::triggered, this,
            &MainWindow::on_actionSave_Background_Capture_triggered);
    connect(ui->actionMove_to_Page_Center, &QAction::triggered, this,
            &MainWindow::on_actionMove_to_Page_Center_triggered);
    connect(ui->actionBreak_apart, &QAction::triggered, this, &MainWindow::on_actionBreak_apart_triggered);
    // The distribute actions come in threes for either axis: the plain form, Centered and Spaced.
    // The plain forms end in "ly", Distribute_Horizontally, while the others build on
    // Distribute_Horizontal, so the names cannot be made from one another by adding a suffix.
    connect(ui->actionDistribute_Horizontally, &QAction::triggered, this,
            &MainWindow::on_actionDistribute_Horizontally_triggered);
    connect(ui->actionDistribute_Horizontal_Centered, &QAction::triggered, this,
            &MainWindow::on_actionDistribute_Horizontal_Centered_triggered);
    connect(ui->actionDistribute_Horizontal_Spaced, &QAction::triggered, this,
            &MainWindow::on_actionDistribute_Horizontal_Spaced_triggered);
    connect(ui->actionDistribute_Vertically, &QAction::triggered, this,
            &MainWindow::on_actionDistribute_Vertically_triggered);
    connect(ui->actionDistribute_Vertical_Centered, &QAction::triggered, this,
            &MainWindow::on_actionDistribute_Vertical_Centered_triggered);
    connect(ui->actionDistribute_Vertical_Spaced, &QAction::triggered, this,
            &MainWindow::on_actionDistribute_Vertical_Spaced_triggered);
    connect(ui->actionMove_H_Together, &QAction::triggered, this, &MainWindow::on_actionMove_H_Together_triggered);
    connect(ui->actionMove_V_Together, &QAction::triggered, this, &MainWindow::on_actionMove_V_Together_triggered);
    connect(ui->actionMirror_Across_Line, &QAction::triggered, this,
            &MainWindow::on_actionMirror_Across_Line_triggered);
    connect(ui->actionCylinderProject, &QAction::triggered, this, &MainWindow::on_actionCylinderProject_triggered);
    connect(ui->actionPrint_and_Cut, &QAction::triggered, this, &MainWindow::on_actionPrint_and_Cut_triggered);
    connect(ui->actionGroup, &QAction::triggered, this, &MainWindow::on_actionGroup_triggered);
    connect(ui->actionUngroup, &QAction::triggered, this, &MainWindow::on_actionUngroup_triggered);
    connect(ui->actionDelete, &QAction::triggered, this, &MainWindow::on_actionDelete_triggered);
    connect(ui->actionPaste_in_place, &QAction::triggered, this, &MainWindow::on_actionPaste_in_place_triggered);
    connect(ui->actionOffset, &QAction::triggered, this, &MainWindow::on_actionOffset_triggered);
    connect(ui->actionWeld_Shapes, &QAction::triggered, this, &MainWindow::on_actionWeld_Shapes_triggered);
    connect(ui->actionGrid_Array, &QAction::triggered, this, &MainWindow::on_actionGrid_Array_triggered);
    connect(ui->actionFrame_Selection, &QAction::triggered, this, &MainWindow::on_actionFrame_Selection_triggered);
    connect(ui->actionSettingsMenu, &QAction::triggered, this, &MainWindow::on_actionSettingsMenu_triggered);
    connect(ui->actionSettingsTool, &QAction::triggered, this, &MainWindow::on_actionSettingsTool_triggered);
    connect(ui->actionConvert_to_cut, &QAction::triggered, this, &MainWindow::on_actionConvert_to_cut_triggered);
    connect(ui->pbDevices, &QPushButton::clicked, this, &MainWindow::on_pbDevices_clicked);
    connect(ui->actionConvert_to_Path, &QAction::triggered, this, &MainWindow::on_actionConvert_to_Path_triggered);
    connect(ui->actionConvert_to_Bitmap, &QAction::triggered, this, &MainWindow::on_actionConvert_to_Bitmap_triggered);
    connect(ui->actionMake_same_width, &QAction::triggered, this, &MainWindow::on_actionMake_same_width_triggered);
    connect(ui->actionMake_same_height, &QAction::triggered, this, &MainWindow::on_actionMake_same_height_triggered);
    connect(ui->actionClose_Path, &QAction::triggered, this, &MainWindow::on_actionClose_Path_triggered);
    connect(ui->pbOptimizationSettings, &QPushButton::clicked, this, &MainWindow::on_pbOptimizationSettings_clicked);
    // main_first_shown calls this slot directly too, when preferences failed to load and no device
    // prompt is due. The slot shows the usage page while firstStartHelp is set, clears it, and
    // shows the hotkeys page from then on. When a device prompt is due the flag stays set until
    // help first opens, so choosing this action before then gives the usage page and uses the flag
    // up.
    connect(ui->actionHelp_and_Notes, &QAction::triggered, this, &MainWindow::on_actionHelp_and_Notes_triggered);
    connect(ui->actionAbout_Kestrelux, &QAction::triggered, this, &MainWindow::on_actionAbout_Kestrelux_triggered);
    connect(ui->actionGenerate_Support_Data, &QAction::triggered, this,
            &MainWindow::on_actionGenerate_Support_Data_triggered);
    connect(ui->actionSelect_All, &QAction::triggered, this, &MainWindow::on_actionSelect_All_triggered);
    connect(ui->actionInvert_Selection, &QAction::triggered, this, &MainWindow::on_actionInvert_Selection_triggered);
    connect(ui->actionAuto_Join_selected_shapes, &QAction::triggered, this,
            &MainWindow::on_actionAuto_Join_selected_shapes_triggered);
    connect(ui->actionOptimize_selected_shapes, &QAction::triggered, this,
            &MainWindow::on_actionOptimize_selected_shapes_triggered);
    connect(ui->actionCalibrate_Your_Tarnix2, &QAction::triggered, this,
            &MainWindow::on_actionCalibrate_Your_Tarnix2_triggered);
    // Two actions carry nearly the same name, the second with _2 at its end, and they have two
    // slots. A change in what the command does has to reach both.
    connect(ui->actionClean_Your_Tarnix2_Lens, &QAction::triggered, this,
            &MainWindow::on_actionClean_Your_Tarnix2_Lens_triggered);
    connect(ui->actionClean_Your_Tarnix2_Lens_2, &QAction::triggered, this,
            &MainWindow::on_actionClean_Your_Tarnix2_Lens_2_triggered);
    connect(ui->actionTest_Fire_Tarnix, &QAction::triggered, this, &MainWindow::on_actionTest_Fire_Tarnix_triggered);
    connect(ui->actionCalibrate_Camera, &QAction::triggered, this, &MainWindow::on_actionCalibrate_Camera_triggered);
    connect(ui->actionCircularArray, &QAction::triggered, this, &MainWindow::on_actionCircularArray_triggered);
    connect(ui->actionDelete_Duplicate_Shapes, &QAction::triggered, this,
            &MainWindow::on_actionDelete_Duplicate_Shapes_triggered);
    connect(ui->actionMove_Selection, &QAction::triggered, this, &MainWindow::on_actionMove_Selection_triggered);
    // Two families with like names follow, Move_to and Move_Laser_to, the latter ending in
    // of_Selection for corners and edges. Their edges are not listed in the same order: the first
    // has Left, Right, Top, Bottom, the second Top, Bottom, Left, Right. These slots accept the
    // same signal, so a swapped pair would still compile; compare both names in full after copying
    // a line.
    connect(ui->actionMove_to_Upper_Left, &QAction::triggered, this,
            &MainWindow::on_actionMove_to_Upper_Left_triggered);
    connect(ui->actionMove_to_Upper_Right, &QAction::triggered, this,
            &MainWindow::on_actionMove_to_Upper_Right_triggered);
    connect(ui->actionMove_to_Lower_Left, &QAction::triggered, this,
            &MainWindow::on_actionMove_to_Lower_Left_triggered);
    connect(ui->actionMove_to_Lower_Right, &QAction::triggered, this,
            &MainWindow::on_actionMove_to_Lower_Right_triggered);
    connect(ui->actionMove_Laser_to_Selection_Center, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Selection_Center_triggered);
    connect(ui->actionMove_Laser_to_Upper_Left_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Upper_Left_of_Selection_triggered);
    connect(ui->actionMove_Laser_to_Upper_Right_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Upper_Right_of_Selection_triggered);
    connect(ui->actionMove_Laser_to_Lower_Left_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Lower_Left_of_Selection_triggered);
    connect(ui->actionMove_Laser_to_Lower_Right_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Lower_Right_of_Selection_triggered);
    connect(ui->actionMove_to_Left, &QAction::triggered, this, &MainWindow::on_actionMove_to_Left_triggered);
    connect(ui->actionMove_to_Right, &QAction::triggered, this, &MainWindow::on_actionMove_to_Right_triggered);
    connect(ui->actionMove_to_Top, &QAction::triggered, this, &MainWindow::on_actionMove_to_Top_triggered);
    connect(ui->actionMove_to_Bottom, &QAction::triggered, this, &MainWindow::on_actionMove_to_Bottom_triggered);
    connect(ui->actionMove_Laser_to_Top_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Top_of_Selection_triggered);
    connect(ui->actionMove_Laser_to_Bottom_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Bottom_of_Selection_triggered);
    connect(ui->actionMove_Laser_to_Left_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Left_of_Selection_triggered);
    connect(ui->actionMove_Laser_to_Right_of_Selection, &QAction::triggered, this,
            &MainWindow::on_actionMove_Laser_to_Right_of_Selection_triggered);
    connect(ui->actionDevice_Settings, &QAction::triggered, this, &MainWindow::on_actionDevice_Settings_triggered);
    connect(ui->actionUpload_new_Firmware, &QAction::triggered, this,
            &MainWindow::on_actionUpload_new_Firmware_triggered);
    connect(ui->actionMove_to_Laser_Position, &QAction::triggered, this,
            &MainWindow::on_actionMove_to_Laser_Position_triggered);
    connect(ui->actionTrace_Image, &QAction::triggered, this, &MainWindow::on_actionTrace_Image_triggered);
    connect(ui->actionEdit_Calibration_Value, &QAction::triggered, this,
            &MainWindow::on_actionEdit_Calibration_Value_triggered);
    connect(ui->actionRotary_Setup, &QAction::triggered, this, &MainWindow::on_actionRotary_Setup_triggered);
    connect(ui->actionFeeder_Setup, &QAction::triggered, this, &MainWindow::on_actionFeeder_Setup_triggered);
    connect(ui->actionSelect_open_vectors, &QAction::triggered, this,
            &MainWindow::on_actionSelect_open_vectors_triggered);
    connect(ui->actionSelect_open_shapes_set_to_scan, &QAction::triggered, this,
            &MainWindow::on_actionSelect_open_shapes_set_to_scan_triggered);
    connect(ui->actionSelect_layer_vectors, &QAction::triggered, this,
            &MainWindow::on_actionSelect_layer_vectors_triggered);
    connect(ui->actionMachine_Settings, &QAction::triggered, this, &MainWindow::on_actionMachine_Settings_triggered);
    connect(ui->actionPush_forward_in_draw_order, &QAction::triggered, this,
            &MainWindow::on_actionPush_forward_in_draw_order_triggered);
    connect(ui->actionPush_backward_in_draw_order, &QAction::triggered, this,
            &MainWindow::on_actionPush_backward_in_draw_order_triggered);
    connect(ui->actionPush_to_front, &QAction::triggered, this, &MainWindow::on_actionPush_to_front_triggered);
    connect(ui->actionPush_to_back, &QAction::triggered, this, &MainWindow::on_actionPush_to_back_triggered);
    connect(ui->actionCalibrate_Camera_Alignment, &QAction::triggered, this,
            &MainWindow::on_actionCalibrate_Camera_Alignment_triggered);
    connect(ui->actionScan_for_WIFI_Tarnix_2_devices, &QAction::triggered, this,
            &MainWindow::on_actionScan_for_WIFI_Tarnix_2_devices_triggered);
    connect(ui->actionFind_Wifi_Device, &QAction::triggered, this, &MainWindow::on_actionFind_Wifi_Device_triggered);
    connect(ui->actionSubtract, &QAction::triggered, this, &MainWindow::on_actionSubtract_triggered);
    connect(ui->actionIntersection, &QAction::triggered, this, &MainWindow::on_actionIntersection_triggered);
    connect(ui->actionUnion, &QAction::triggered, this, &MainWindow::on_actionUnion_triggered);
    connect(ui->action_ShowNotes, &QAction::triggered, this, &MainWindow::on_action_ShowNotes_triggered);
    connect(ui->actionDelete_Overlapping_Lines, &QAction::triggered, this,
            &MainWindow::on_actionDelete_Overlapping_Lines_triggered);
    connect(ui->actionTest_QNumEntry, &QAction::triggered, this, &MainWindow::on_actionTest_QNumEntry_triggered);
    connect(ui->actionSelect_Contained_Shapes, &QAction::triggered, this,
            &MainWindow::on_actionSelect_Contained_Shapes_triggered);
    connect(ui->actionApply_Path_to_Text, &QAction::triggered, this,
            &MainWindow::on_actionApply_Path_to_Text_triggered);
    connect(ui->actionEdit_Text, &QAction::triggered, this, &MainWindow::on_actionEdit_Text_triggered);
    connect(ui->actionApply_Crop_Path_to_Image, &QAction::triggered, this,
            &MainWindow::on_actionApply_Crop_Path_to_Image_triggered);
    connect(ui->actionRemove_Crop_from_Image, &QAction::triggered, this,
            &MainWindow::on_actionRemove_Crop_from_Image_triggered);
    connect(ui->actionFlatten_Image_Crop, &QAction::triggered, this,
            &MainWindow::on_actionFlatten_Image_Crop_triggered);
    connect(ui->actionCopy_Along_Path, &QAction::triggered, this, &MainWindow::on_actionCopy_Along_Path_triggered);
    connect(ui->actionFlatten_Array, &QAction::triggered, this, &MainWindow::on_actionFlatten_Array_triggered);
    connect(ui->actionClose_selected_shapes_with_tolerance, &QAction::triggered, this,
            &MainWindow::on_actionClose_selected_shapes_with_tolerance_triggered);
    connect(ui->actionFocus_Test, &QAction::triggered, this, &MainWindow::on_actionFocus_Test_triggered);
    // The edit view is the fifth widget here whose context menu request has a slot, after the
    // device list, the devices button, the port box and the tree of cut settings. The point it
    // passes is in the view's widget coordinates, not in those of the drawing, so it needs
    // converting before it can be compared with shapes.
    connect(ui->ewEdit, &EditWindow::customContextMenuRequested, this,
            &MainWindow::on_ewEdit_customContextMenuRequested);
    connect(ui->actionCenter_Finder, &QAction::triggered, this, &MainWindow::on_actionCenter_Finder_triggered);
    connect(ui->actionSet_Second_Target_Position, &QAction::triggered, this,
            &MainWindow::on_actionSet_Second_Target_Position_triggered);
    connect(ui->actionReset_Print_Cut, &QAction::triggered, this, &MainWindow::on_actionReset_Print_Cut_triggered);
    connect(ui->actionPnCWizard, &QAction::triggered, this, &MainWindow::on_actionPnCWizard_triggered);
    connect(ui->actionBoolean_Tools, &QAction::triggered, this, &MainWindow::on_actionBoolean_Tools_triggered);
    connect(ui->actionAlignment_Tools, &QAction::triggered, this, &MainWindow::on_actionAlignment_Tools_triggered);
    connect(ui->actionCamera_Chooser, &QAction::triggered, this, &MainWindow::on_actionCamera_Chooser_triggered);
    connect(ui->actionLock_Selected_Shapes, &QAction::triggered, this,
            &MainWindow::on_actionLock_Selected_Shapes_triggered);
    connect(ui->actionUnlock_Selected_Shapes, &QAction::triggered, this,
            &MainWindow::on_actionUnlock_Selected_Shapes_triggered);
    connect(ui->actionCut_Shapes, &QAction::triggered, this, &MainWindow::on_actionCut_Shapes_triggered);
    connect(ui->actionRubber_band_outline_from_selection, &QAction::triggered, this,
            &MainWindow::on_actionRubber_band_outline_from_selection_triggered);
    connect(ui->actionInterval_Test, &QAction::triggered, this, &MainWindow::on_actionInterval_Test_triggered);
    connect(ui->actionAdjust_Image, &QAction::triggered, this, &MainWindow::on_actionAdjust_Image_triggered);
    connect(ui->actionNest_Selected, &QAction::triggered, this, &MainWindow::on_actionNest_Selected_triggered);
    connect(ui->actionRemove_Backup_Path, &QAction::triggered, this,
            &MainWindow::on_actionRemove_Backup_Path_triggered);
    connect(ui->actionAuto_Group, &QAction::triggered, this, &MainWindow::on_actionAuto_Group_triggered);
    connect(ui->actionMaterial_Test_Galvo, &QAction::triggered, this,
            &MainWindow::on_actionMaterial_Test_Galvo_triggered);
    connect(ui->actionLens_Correction_Test, &QAction::triggered, this,
            &MainWindow::on_actionLens_Correction_Test_triggered);
    connect(ui->actionResize_Slots, &QAction::triggered, this, &MainWindow::on_actionResize_Slots_triggered);
    // The shortcuts are stored in the actions, not in these connections, so giving a command
    // another key needs no reconnecting. RunHelpDialog collects the window's actions and their
    // keys when it opens and skips those without a shortcut or a text, so a new key is listed the
    // next time the help is shown.
    connect(ui->actionEdit_Hotkeys, &QAction::triggered, this, &MainWindow::on_actionEdit_Hotkeys_triggered);
    connect(ui->actionSelect_shapes_smaller_than_selected, &QAction::triggered, this,
            &MainWindow::on_actionSelect_shapes_smaller_than_selected_triggered);
    connect(ui->actionExport_Vendor_Bundle, &QAction::triggered, this,
            &MainWindow::on_actionExport_Vendor_Bundle_triggered);
    connect(ui->actionExport_Bundle, &QAction::triggered, this, &MainWindow::on_actionExport_Bundle_triggered);
    connect(ui->actionImport_Bundle, &QAction::triggered, this, &MainWindow::on_actionImport_Bundle_triggered);
    connect(ui->actionToggle_Side_Panels, &QAction::triggered, this,
            &MainWindow::on_actionToggle_Side_Panels_triggered);
    // The check asked for by the user has its own slot and is not the one main_first_shown starts.
    // That one, start_auto_update_check, is set on a two-second timer when automatic checks are
    // on, a device exists and the day of the year differs from LastUpdateCheck. This connection
    // looks at none of these and leaves LastUpdateCheck alone.
    connect(ui->actionCheck_for_Updates, &QAction::triggered, this, &MainWindow::on_actionCheck_for_Updates_triggered);
    // The help and support entries have one slot apiece, also where two names say nearly the same,
    // as with the two help centre actions that differ by the words Visit_the. Nothing about their
    // targets is kept here, so a changed target is a matter for the slot and not for this list.
    connect(ui->actionOnline_Documentation, &QAction::triggered, this,
            &MainWindow::on_actionOnline_Documentation_triggered);
    connect(ui->actionPDF_Documentation_Link, &QAction::triggered, this,
            &MainWindow::on_actionPDF_Documentation_Link_triggered);
    connect(ui->actionOnline_Video_Tutorials, &QAction::triggered, this,
            &MainWindow::on_actionOnline_Video_Tutorials_triggered);
    connect(ui->actionVisit_the_Quorren_Labs_Community, &QAction::triggered, this,
            &MainWindow::on_actionVisit_the_Quorren_Labs_Community_triggered);
    connect(ui->actionVisit_the_Quorren_Labs_Help_Center, &QAction::triggered, this,
            &MainWindow::on_actionVisit_the_Quorren_Labs_Help_Center_triggered);
    connect(ui->actionQuorren_Labs_Help_Center, &QAction::triggered, this,
            &MainWindow::on_actionQuorren_Labs_Help_Center_triggered);
    connect(ui->actionQuorrenCommunity, &QAction::triggered, this, &MainWindow::on_actionQuorrenCommunity_triggered);
    connect(ui->actionILaser_Help_Center, &QAction::triggered, this,
            &MainWindow::on_actionILaser_Help_Center_triggered);
    connect(ui->actionCorelDraw_macro_setup_help, &QAction::triggered, this,
            &MainWindow::on_actionCorelDraw_macro_setup_help_triggered);
    connect(ui->actionSupport_Forum, &QAction::triggered, this, &MainWindow::on_actionSupport_Forum_triggered);
    connect(ui->actionContact_GrendaleLaser_Support, &QAction::triggered, this,
            &MainWindow::on_actionContact_GrendaleLaser_Support_triggered);
    // The results of the connect calls are not looked at. Unfitting types are caught by the
    // compiler, and what remains for run time is a null sender, for which Qt prints a warning and
    // makes no connection. No matching disconnect is needed either: Qt drops a connection when the
    // control or the window at its other end is destroyed.
    connect(ui->actionContact_MirabethLaser_Support, &QAction::triggered, this,
            &MainWindow::on_actionContact_MirabethLaser_Support_triggered);
}
