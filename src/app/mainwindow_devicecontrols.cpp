// The controls that only make sense for some machines: shown, hidden,
// enabled or relabelled from the current protocol's abilities, a few
// settings of the current device and the beginner ("simple") mode.
#include "app/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

#include "camera/cameracontrolwidget.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "machine/consolewidget.h"
#include "machine/core_machinecontrol.h"
#include "machine/laserfileswidget.h"
#include "machine/laserstatus.h"
#include "machine/movelaserwidget.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"
#include "app/frequencyrange.h"

namespace {
// Null whenever no machine is active: DeleteProtocolAndConnection resets the protocol, so callers
// test the result before using it.
Protocol* CurrentMachine() { return AppState::Current()->protocol.get(); }

// Without preferences the answer is false, so the full interface is what shows by default.
bool SimpleMode()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    return prefs && prefs->SimpleMode;
}

// Reads a yes/no setting of the device. The value starts as the fallback, so a null device yields
// the fallback instead of a crash, and callers need no test of their own.
bool DeviceSwitch(const DeviceProfile* device, const char* key, bool fallback)
{
    bool value = fallback;
    if (device)
        device->GetBool(QLatin1String(key), value);
    return value;
}
} // namespace

// Enabling goes through here rather than through setEnabled, because a control listed in
// pendingControls has to stay disabled whatever the machine can do. Disabling works for all
// controls alike.
void MainWindow::SetControlEnabled(QWidget* w, bool enabled)
{
    // A control whose work is not built yet stays disabled with its note.
    w->setEnabled(enabled && !pendingControls.contains(w));
}

// The same rule for menu and toolbar actions. Visibility is not touched, so callers set that
// separately.
void MainWindow::SetActionEnabled(QAction* a, bool enabled) { a->setEnabled(enabled && !pendingControls.contains(a)); }

// Needs the user's preference, full mode and a protocol with rotary support together; a missing
// protocol or missing preferences gives false. SetupDeviceControls and UpdateDeviceDependentUI
// both ask here, so that the two passes cannot disagree about the box.
bool MainWindow::ShouldShowRotary()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    Protocol* protocol = CurrentMachine();
    return prefs && prefs->ShowRotaryOnMain && !prefs->SimpleMode && protocol && protocol->SupportsRotarySetup();
}

bool MainWindow::ShouldShowCylinderCorrection()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    Protocol* protocol = CurrentMachine();
    return prefs && prefs->ShowCylinderCorrectionOnMain && !prefs->SimpleMode && protocol &&
           protocol->SupportsCylinderCorrection();
}

// ---- no device ----------------------------------------------------------------------------

void MainWindow::ClearDeviceControls()
{
    // Cleared here because LoadLaserFireSettings, which otherwise resets it, runs only when a
    // protocol exists.
    laserFrameEnabled = false;
    UpdateCutOriginCombo();
    for (QWidget* w : moveDock->DeviceControls())
        w->hide();
    for (QWidget* w : {static_cast<QWidget*>(ui->pbFocus), static_cast<QWidget*>(ui->lblMaterialHeight),
                       static_cast<QWidget*>(ui->sbMaterialHeight), static_cast<QWidget*>(ui->lblSupportHeight),
                       static_cast<QWidget*>(ui->sbSupportHeight), static_cast<QWidget*>(ui->pbGotoUserOrigin),
                       static_cast<QWidget*>(ui->lblQPulseWidth), static_cast<QWidget*>(ui->sbQPulseWidth),
                       static_cast<QWidget*>(ui->lblFrequency), static_cast<QWidget*>(ui->sbFrequency),
                       static_cast<QWidget*>(ui->rbLaser1), static_cast<QWidget*>(ui->rbLaser2),
                       static_cast<QWidget*>(ui->cbLaserEnabled), static_cast<QWidget*>(redLightBox)})
        w->hide();
    for (QAction* a : {ui->actionMachine_Settings, ui->actionRotary_Setup, ui->menuTarnix2->menuAction(),
                       ui->menuiLaser->menuAction(), ui->actionVisit_the_Quorren_Labs_Community,
                       ui->actionVisit_the_Quorren_Labs_Help_Center, ui->actionGet_Controller_Info})
        a->setVisible(false);
    // Reached from ActivateDevice after the old protocol was deleted, so what a galvo machine had
    // shown must be taken away by hand.
    ShowGalvoTools(false);
    consoleDock->setEnabled(false);
    consoleDock->hide();
    laserFilesDock->UpdateControls(false);
    laserFilesDock->hide();
    moveDock->RefreshSavedPositions();
    // Runs last: with no protocol, its tests for communication and motion come out false, which
    // hides or disables the frame, pause, stop, start and move controls as well.
    UpdateDeviceDependentUI(SimpleMode());
}

void MainWindow::UpdateAutoFeedTag(const DeviceProfile* device)
{
    Protocol* protocol = CurrentMachine();
    // The tag needs both the protocol's feeder support and the device's own switch. A null device
    // counts as switched off.
    ui->lsLaserStatus->SetAutoFeed(protocol && protocol->SupportsFeeder() && DeviceSwitch(device, "Feeder_Enable", false));
}

// ---- table 1: during activation, before connecting ---------------------------------------------

void MainWindow::SetupDeviceControls(DeviceProfile* device)
{
    // ActivateDevice stores the new protocol in AppState before it calls this, and the abilities
    // are read from there. Much of what is set here is narrowed afterwards by
    // UpdateDeviceDependentUI, so a rule about simple mode or communication usually has to be
    // changed in both places.
    Protocol* protocol = CurrentMachine();
    if (!protocol)
        return;
    const bool simple = SimpleMode();
    const QString name = protocol->GetName();
    const bool galvo = protocol->IsGalvo();

    // These are exact name matches, while the two community links below accept any name that
    // begins with "Tarnix". "Tarnix Pro" therefore gets the menu and the links; another name with
    // that beginning gets the links only.
    ui->menuTarnix2->menuAction()->setVisible(name == QLatin1String("Tarnix 2 / Core") ||
                                              name == QLatin1String("Tarnix Pro"));
    const bool tarnix = name.startsWith(QLatin1String("Tarnix"));
    ui->actionVisit_the_Quorren_Labs_Community->setVisible(tarnix);
    ui->actionVisit_the_Quorren_Labs_Help_Center->setVisible(tarnix);
    ui->menuiLaser->menuAction()->setVisible(name == QLatin1String("iLaser"));
    ShowGalvoTools(galvo);
    ui->actionMachine_Settings->setVisible(protocol->HasMachineSettings());
    ui->actionRotary_Setup->setVisible(protocol->SupportsRotarySetup());
    ui->cbRotaryEnabled->setVisible(ShouldShowRotary());
    ui->cbCylCorEnabled->setVisible(ShouldShowCylinderCorrection());
    ui->actionFeeder_Setup->setVisible(protocol->SupportsFeeder());
    UpdateAutoFeedTag(device);

    moveDock->ApplyAbilities(protocol->SupportsUserOrigin() && !simple,
                             protocol->SupportsFinishPosition() && !simple, protocol->SupportsFocusZ(),
                             protocol->SupportsZJog(), protocol->SupportsAJog());
    const bool iLaser = name == QLatin1String("iLaser");
    // Ability alone is not enough: another protocol that supports Z focusing still gets no button
    // here, although the move panel is told of the ability through ApplyAbilities.
    ui->pbFocus->setVisible(iLaser && protocol->SupportsFocusZ());
    SetControlEnabled(ui->pbFocus, iLaser && protocol->SupportsFocusZ());
    SetControlEnabled(ui->lblMinPower, protocol->SupportsMinPower());
    SetControlEnabled(ui->sbMinPower, protocol->SupportsMinPower());

    // Z counts as shown only if the device enables it and the protocol has the axis; the device
    // switch defaults to off.
    bool zShown = DeviceSwitch(device, "EnableZ", false) && protocol->SupportsZAxis();
    // A protocol limited to relative Z hides the material height unless the device says otherwise.
    // The fallback is true inside this branch, so it takes a stored RelativeZOnly of false to keep
    // zShown as it was.
    if (protocol->UsesRelativeZOnly())
        zShown = zShown && !DeviceSwitch(device, "RelativeZOnly", protocol->UsesRelativeZOnly());
    const bool materialHeight = protocol->SupportsMaterialHeight() && zShown;
    ui->lblMaterialHeight->setVisible(materialHeight);
    ui->sbMaterialHeight->setVisible(materialHeight);
    ui->lblSupportHeight->setVisible(protocol->SupportsSupportHeight());
    ui->sbSupportHeight->setVisible(protocol->SupportsSupportHeight());
    // One label and spin box serve two meanings, so the text is set on each activation and does
    // not keep the wording of the previous machine.
    ui->lblSupportHeight->setText(name == QLatin1String("SnapMaker")
                                      //: Height used for laser focusing
                                      ? tr("Focus Height")
                                      : tr("Support Height"));

    // Only a first setting: UpdateDeviceDependentUI later enables this menu only when the machine
    // can also be reached and moved.
    SetActionEnabled(ui->menuPrint_and_Cut->menuAction(), !galvo);
    ui->actionCenter_Finder->setVisible(!galvo);
    ui->actionInterval_Test->setVisible(!galvo);
    ui->actionRepeat_Marking->setVisible(galvo);
    SetActionEnabled(ui->actionRepeat_Marking, galvo);

    if (galvo) {
        // The settings are loaded before the frequency limits and the red light bit are read from
        // the protocol's own profile.
        protocol->LoadSettings();
        const DeviceProfile* own = protocol->GetDeviceProfile();
        const FrequencyRange frequencies = ReadFrequencyRange(own);
        // -1 stands for no port bit, and the red light box shows from 0 upwards. A stored bit 0
        // therefore shows the box, while a profile without the setting leaves it hidden.
        int redLightBit = -1;
        if (own)
            own->GetInt(QStringLiteral("RedLightPortBit"), redLightBit);
        // Setting the range also pulls the spin box's current value inside the new limits.
        ui->sbFrequency->setRange(double(frequencies.min), double(frequencies.max));
        ui->lblFrequency->show();
        ui->sbFrequency->show();
        const bool pulse = protocol->SupportsQPulseWidth();
        if (pulse) {
            const bool fine = protocol->UsesFinePulseWidth();
            // Decimals come before the minimum because the spin box rounds its limits to the
            // decimals in force. With 0 decimals still set, a minimum of 0.05 would become 0.
            ui->sbQPulseWidth->setDecimals(fine ? 2 : 0);
            ui->sbQPulseWidth->setMinimum(fine ? 0.05 : 1.0);
        }
        ui->sbQPulseWidth->setVisible(pulse);
        ui->lblQPulseWidth->setVisible(pulse);
        if (!protocol->SupportsPowerSetting()) {
            ui->sbMaxPower->setEnabled(false);
            ui->lblMaxPower->setEnabled(false);
        }
        redLightBox->setVisible(redLightBit >= 0);
        // The tick only mirrors the stored setting. With signals blocked, nothing connected to the
        // box reacts as if the user had switched the red light.
        const QSignalBlocker quiet(redLightBox);
        redLightBox->setChecked(DeviceSwitch(device, "RedLightAlways", false));
    } else {
        // The previous machine may have been a galvo, so its frequency, pulse width and red light
        // controls are hidden explicitly.
        for (QWidget* w : {static_cast<QWidget*>(ui->lblFrequency), static_cast<QWidget*>(ui->sbFrequency),
                           static_cast<QWidget*>(ui->lblQPulseWidth), static_cast<QWidget*>(ui->sbQPulseWidth),
                           static_cast<QWidget*>(redLightBox)})
            w->hide();
    }

    ui->pbGotoUserOrigin->setVisible(protocol->SupportsGotoOrigin() && !simple);
    ui->actionGet_Controller_Info->setVisible(protocol->HasControllerInfo());
    moveDock->RefreshSavedPositions();
    const bool console = protocol->SupportsConsole();
    consoleDock->setEnabled(console);
    // ActivateDevice restored the docks' saved visibility before this call, so the protocol's
    // ability has the last word on the console.
    consoleDock->setVisible(console);
    if (console)
        consoleDock->RefreshMacroButtons();
    ui->actionFocus_Test->setVisible(protocol->SupportsZAxis());

    // The button texts name the machine's file format. Without job file support they can stay as
    // they are, because the buttons and the action are hidden just below.
    if (protocol->SupportsJobFile()) {
        const QString type = protocol->GetFileTypeName();
        //: Save <laser file format name>
        ui->pbSaveToUFile->setText(tr("Save %1").arg(type));
        ui->actionSave_cut_file->setText(tr("Save %1").arg(type));
        //: Run / execute <laser file format name>
        ui->pbRunFile->setText(tr("Run %1").arg(type));
    }
    for (QWidget* w : {static_cast<QWidget*>(ui->pbSaveToUFile), static_cast<QWidget*>(ui->pbRunFile)})
        w->setVisible(protocol->SupportsJobFile());
    ui->actionSave_cut_file->setVisible(protocol->SupportsJobFile());

    const bool sendFile = protocol->SupportsControllerFiles();
    ui->pbSendFile->setVisible(sendFile);
    SetControlEnabled(ui->pbSendFile, sendFile);
    laserFilesDock->UpdateControls(sendFile);
    const bool tarnixPro = name == QLatin1String("Tarnix Pro");
    // DisableStart counts only for a machine that takes files, since the files then offer another
    // way to run a job. "Tarnix Pro" loses Start whenever it takes files. UpdateDeviceDependentUI
    // repeats the test and adds communication.
    ui->pbStart->setVisible(!(sendFile && (DeviceSwitch(device, "DisableStart", false) || tarnixPro)));
    // Has to follow the job file texts above, or "Run" with the format name would replace the
    // queue wording.
    if (tarnixPro) {
        //: Send the file and Queue it for execution
        ui->pbSendFile->setText(tr("Queue"));
        ui->pbRunFile->setText(tr("Queue GCode"));
    }

    LoadLaserFireSettings(device);

    // A text protocol needs the jog command as well as the device's switch, which is off by
    // default. Other protocols need only the ability: a text machine that supports the command but
    // has EnableGrblJCommand unset gets no continuous jog.
    bool continuous = protocol->SupportsAnyContinuousJog();
    if (protocol->IsTextProtocol())
        continuous = continuous && protocol->SupportsGrblJogCommand() &&
                     DeviceSwitch(device, "EnableGrblJCommand", false);
    moveDock->SetContinuousJogAvailable(continuous);
    moveDock->UpdateJogButtons(moveDock->IsContinuousJogChecked());
    // Enabled here for every machine that is not a galvo; UpdateDeviceDependentUI disables the
    // panel again if the machine cannot be reached.
    moveDock->setEnabled(!galvo);
}

void MainWindow::LoadLaserFireSettings(DeviceProfile* device)
{
    // Everything starts switched off, so a machine without test fire, or no device at all, does
    // not inherit the fire and frame settings of the one before.
    laserFrameEnabled = false;
    bool fireEnabled = false;
    float firePower = 0;
    Protocol* protocol = CurrentMachine();
    if (device && protocol && protocol->SupportsTestFire()) {
        device->GetBool(QStringLiteral("LaserFire_Enable"), fireEnabled);
        device->GetFloat(QStringLiteral("LaserFire_Power"), firePower);
        device->GetBool(QStringLiteral("LaserFrame_Enable"), laserFrameEnabled);
    }
    moveDock->LoadFireSettings(fireEnabled, firePower);
}

// ---- table 2: during activation, after connecting -----------------------------------------------

void MainWindow::SetupConnectedControls()
{
    // Runs twice when a device is connected: in ActivateDevice, and again in
    // StartActivatedProtocol, because the laser count and mask may be known only after the
    // protocol has started. It must therefore give a sensible result before the start too.
    Protocol* protocol = CurrentMachine();
    // Both of the two lowest mask bits must be set. A mask of 3 or 7 passes, as 7 & 3 is 3; a mask
    // of 1 or 2 fails even if the count is 2.
    const bool twoLasers = protocol && protocol->GetLaserCount() > 1 && (protocol->GetLaserMask() & 3) == 3;
    ui->rbLaser1->setChecked(true);
    // With fewer than two lasers the box is hidden below, so it is ticked first: the user could
    // not switch it on again.
    if (!twoLasers)
        ui->cbLaserEnabled->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(ui->cbLaserEnabled), static_cast<QWidget*>(ui->rbLaser1),
                       static_cast<QWidget*>(ui->rbLaser2), static_cast<QWidget*>(ui->lblLaser12Spacer)})
        w->setVisible(twoLasers);
    UpdateCutOriginCombo();
    // True with no protocol as well, so an absent machine is treated like an ordinary one and no
    // input polling starts.
    notGalvo = !(protocol && protocol->IsGalvo());
    // A galvo machine's external start and frame inputs are polled.
    if (!notGalvo)
        StartGalvoInputTimer();
    ui->actionCylinderProject->setVisible(!notGalvo);
}

// ---- table 3: simple mode and what needs a machine to talk to -------------------------------------

void MainWindow::UpdateDeviceDependentUI(bool simple)
{
    // Sets its controls from the present state rather than toggling them, so it can be repeated;
    // an activation that connects runs it before and after the protocol starts. It copes with a
    // missing protocol, document or device.
    AppState* app = AppState::Current();
    Protocol* protocol = CurrentMachine();
    const bool galvo = protocol && protocol->IsGalvo();
    const bool comms = protocol && protocol->AllowComms();
    const bool tarnix = protocol && protocol->GetName().startsWith(QLatin1String("Tarnix"));
    // The start position controls vanish for any galvo and for a Tarnix in simple mode. Another
    // machine in simple mode keeps them, and so does the state without a machine.
    const bool originShown = !(simple && tarnix) && !galvo;
    // Moving needs a machine that is not a galvo and that can be communicated with, so motion
    // being true implies comms.
    const bool motion = protocol && !galvo && comms;
    const Document* doc = app->document.get();

    // A galvo has no visible start position chooser, so the choice is fixed here. SelectCutOrigin
    // looks the mode up by item data and changes nothing if the combo has no such entry.
    if (galvo)
        SelectCutOrigin(2, false);
    ApplySimpleModeToolBars(simple);
    if (simple) {
        // Simple mode hides these options, so they are put into fixed states first; a hidden "cut
        // selected" would otherwise go on limiting the job unseen.
        ui->cbOptimize->setChecked(true);
        ui->cbCutSelected->setChecked(false);
        ui->pbShowLaserPos->setChecked(false);
        if (!originShown)
            SelectCutOrigin(2, false);
    } else if (doc) {
        // Back in full mode the box follows the document again, undoing the forced state.
        ui->cbCutSelected->setChecked(doc->optimizeSettings.cutSelected);
    }
    ui->cbOptimize->setVisible(!simple);
    ui->cbCutSelected->setVisible(!simple);
    ui->cbRotaryEnabled->setVisible(ShouldShowRotary());
    ui->cbCylCorEnabled->setVisible(ShouldShowCylinderCorrection());
    ui->pbOptimizationSettings->setVisible(!simple);
    if (!simple && doc) {
        SetControlEnabled(ui->cbSelectionOrigin, doc->optimizeSettings.cutSelected);
        // The selection origin has meaning only while cutting the selection. With cutSelected off
        // the box shows unticked even if useSelectedOrigin is stored as true.
        ui->cbSelectionOrigin->setChecked(doc->optimizeSettings.cutSelected &&
                                          doc->optimizeSettings.useSelectedOrigin);
    }
    ui->cbSelectionOrigin->setVisible(originShown);
    for (QWidget* w : {static_cast<QWidget*>(ui->lblStartPos), static_cast<QWidget*>(ui->cbCutOrigin),
                       static_cast<QWidget*>(ui->lblJobOrigin), static_cast<QWidget*>(ui->owJobOrigin)})
        w->setVisible(originShown);
    // Decides after SetupDeviceControls, and by originShown instead of simple mode alone.
    ui->pbGotoUserOrigin->setVisible(protocol && protocol->SupportsGotoOrigin() && originShown);

    const bool jobFile = protocol && protocol->SupportsJobFile();
    // Running needs a reachable machine, while saving the file below needs only a protocol that
    // can write one.
    ui->pbRunFile->setVisible(!simple && jobFile && comms);
    SetControlEnabled(ui->pbRunFile, !simple && jobFile && comms);
    ui->pbSaveToUFile->setVisible(!simple && jobFile);
    SetControlEnabled(ui->pbSaveToUFile, jobFile);
    const bool sendFile = protocol && protocol->SupportsControllerFiles();
    ui->pbSendFile->setVisible(sendFile);
    SetControlEnabled(ui->pbSendFile, sendFile);

    // The panel comes back once a machine can be moved again, unless the
    // user closed it.
    if (!motion) {
        // Only a panel that was open is remembered. On a repeated call it is already hidden and
        // the flag stays set, so the panel still returns later. isHidden tells whether the panel
        // itself was hidden, not whether the window is on screen.
        if (!moveDock->isHidden())
            moveHiddenForMachine = true;
        moveDock->hide();
        moveDock->setEnabled(false);
    } else if (moveHiddenForMachine) {
        // Cleared before showing, so that the panel is brought back once and a later closing by
        // the user holds.
        moveHiddenForMachine = false;
        moveDock->setEnabled(true);
        moveDock->show();
    }
    for (QWidget* w : {static_cast<QWidget*>(ui->pbOFrame), static_cast<QWidget*>(ui->pbShowLaserPos),
                       static_cast<QWidget*>(ui->pbFrame), static_cast<QWidget*>(ui->pbPause),
                       static_cast<QWidget*>(ui->pbStop)}) {
        w->setVisible(comms);
        SetControlEnabled(w, comms);
    }
    cameraDock->setEnabled(comms);
    SetActionEnabled(ui->actionCalibrate_Camera, comms);
    SetActionEnabled(ui->actionCalibrate_Camera_Alignment, comms);
    SetActionEnabled(ui->menuMove_Laser_to_Selection->menuAction(), motion);
    for (QAction* a : {ui->actionMove_Laser_to_Bottom_of_Selection, ui->actionMove_Laser_to_Selection_Center,
                       ui->actionMove_Laser_to_Top_of_Selection, ui->actionMove_Laser_to_Left_of_Selection,
                       ui->actionMove_Laser_to_Lower_Left_of_Selection, ui->actionMove_Laser_to_Upper_Left_of_Selection,
                       ui->actionMove_Laser_to_Right_of_Selection, ui->actionMove_Laser_to_Lower_Right_of_Selection,
                       ui->actionMove_Laser_to_Upper_Right_of_Selection, ui->actionMove_to_Laser_Position,
                       ui->actionPosition_Laser}) {
        // Each action is both hidden and disabled, since a disabled action also stops answering to
        // its shortcut.
        a->setVisible(motion);
        SetActionEnabled(a, motion);
    }
    SetActionEnabled(ui->menuPrint_and_Cut->menuAction(), comms && motion);
    for (QAction* a : {ui->actionPrint_and_Cut, ui->actionCenter_Finder}) {
        a->setVisible(comms && motion);
        SetActionEnabled(a, comms && motion);
    }
    for (QAction* a : {ui->actionRepeat_Marking, ui->menuCalibrate_Galvo_Lens->menuAction()}) {
        a->setVisible(galvo);
        SetActionEnabled(a, galvo);
    }
    ui->lsLaserStatus->setVisible(comms);
    const DeviceProfile* device = app->deviceProfile;
    bool startHidden = false;
    if (protocol && protocol->SupportsControllerFiles() && device)
        startHidden = DeviceSwitch(device, "DisableStart", false) || protocol->GetName() == QLatin1String("Tarnix Pro");
    // A machine that cannot be reached has no Start button, whatever the device setting says.
    ui->pbStart->setVisible(comms && !startHidden);
    for (QAction* a : {ui->actionStart_Points, ui->actionMirror_Across_Line, ui->actionDistribute_Vertically,
                       ui->actionDistribute_Horizontally, ui->actionDistribute_Vertical_Spaced,
                       ui->actionDistribute_Vertical_Centered, ui->actionDistribute_Horizontal_Spaced,
                       ui->actionDistribute_Horizontal_Centered, ui->actionAddTabs})
        a->setVisible(!simple);
    ui->pbHome->setVisible(originShown && comms);
    // With galvos excluded, originShown is false only for a Tarnix in simple mode, so that is the
    // one case for this button; it never appears together with pbHome.
    ui->pbHomeAlternate->setVisible(!originShown && !galvo);
    ui->dwLaser->setMinimumHeight(simple ? 120 : 270);
}

void MainWindow::ApplySimpleModeToolBars(bool simple)
{
    // Each insertion and removal tests for presence first, so that a second
    // switch to the same mode changes nothing.
    const bool boolOnBar = ui->tbBoolTools->actions().contains(ui->actionBoolean_Tools);
    if (simple && !boolOnBar) {
        // The single tools button goes in front of Union, and the three separate actions are then
        // hidden. Hiding an action removes it everywhere it is placed, not just on this bar.
        ui->tbBoolTools->insertAction(ui->actionUnion, ui->actionBoolean_Tools);
        for (QAction* a : {ui->actionUnion, ui->actionSubtract, ui->actionIntersection})
            a->setVisible(false);
    } else if (!simple && boolOnBar) {
        for (QAction* a : {ui->actionUnion, ui->actionSubtract, ui->actionIntersection})
            a->setVisible(true);
        ui->tbBoolTools->removeAction(ui->actionBoolean_Tools);
    }

    const QList<QAction*> alignActions = {ui->actionAlign_Centers, ui->actionAlign_Top, ui->actionAlign_Bottom,
                                          ui->actionAlign_Left, ui->actionAlign_Right,
                                          ui->actionAlign_Horizontal_Centers, ui->actionAlign_Vertical_Centers,
                                          ui->actionAlign_Horizontally, ui->actionAlign_Vertically};
    // This one toolbar answers for all three places that receive the alignment button: both
    // arrange bars and the menu. They have to be filled and emptied together, or the test would no
    // longer speak for the others.
    const bool alignOnBar = ui->tbArrangement->actions().contains(ui->actionAlignment_Tools);
    if (simple && !alignOnBar) {
        ui->tbArrangeLong->insertAction(ui->actionAlign_Centers, ui->actionAlignment_Tools);
        ui->tbArrangement->insertAction(ui->actionAlign_Centers, ui->actionAlignment_Tools);
        ui->menuAlignArrange->insertAction(ui->menuAlign->menuAction(), ui->actionAlignment_Tools);
        ui->menuAlign->menuAction()->setVisible(false);
        for (QAction* a : alignActions)
            a->setVisible(false);
    } else if (!simple && alignOnBar) {
        ui->menuAlign->menuAction()->setVisible(true);
        for (QAction* a : alignActions)
            a->setVisible(true);
        // Removing takes the action off the bar but does not delete it, so it can be inserted
        // again at the next switch.
        ui->tbArrangeLong->removeAction(ui->actionAlignment_Tools);
        ui->tbArrangement->removeAction(ui->actionAlignment_Tools);
        ui->menuAlignArrange->removeAction(ui->actionAlignment_Tools);
    }
    // The edit bar's group toggles: hidden in simple mode, and switched on
    // there so that every handle works.
    for (QCheckBox* box : {moveHandlesBox, sizeHandlesBox, rotateHandlesBox, shearHandlesBox}) {
        box->setVisible(!simple);
        // click() acts like the user's own click and also emits clicked, which setChecked would
        // not. The test for a ticked box matters, as a click would switch that one off. Leaving
        // simple mode shows the boxes but keeps them ticked.
        if (simple && !box->isChecked())
            box->click();
    }
}
