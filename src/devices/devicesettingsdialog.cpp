/*
 * Fills the settings form from a device profile and its protocol, and writes the form back when
 * the dialog is accepted. The first show event that finds both pointers set runs Load and then
 * TakeBaseline, which records what an untouched form would store. Acceptance runs the same
 * WriteForm on the real profile and passes the result to that baseline. Protocol capability
 * queries decide which widgets appear and which keys are written, so a load step and its store
 * step have to agree on units and conditions. The scan offsets and the user origin travel through
 * members instead of edit boxes, while the checklist text and the remembered portrait corner go
 * into the profile without waiting for OK.
 */
#include "devices/devicesettingsdialog.h"

#include "ui_devicesettingsdialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QShowEvent>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/digitstoint.h"
#include "devicecore/protocoldescriptor.h"
#include "devicecore/protocolregistry.h"
#include "devices/bridgediscoverywizard.h"
#include "devices/checklisteditdialog.h"
#include "devices/portraittolandscapechooser.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/genericgcodeconfig.h"
#include "gcode/protocol_gcode_generic.h"
#include "gcode/protocol_grbl_ilaser.h"
#include "planning/simulatorsettings.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"

namespace {

// The by-value parameter doubles as the getter's output: when the getter leaves it alone, the
// caller's default comes back. The getter's own result is not looked at, so a caller cannot tell a
// stored value from a default that happens to equal it.
bool SettingBool(const DeviceProfile* p, const char* key, bool fallback)
{
    p->GetBool(QLatin1String(key), fallback);
    return fallback;
}

float SettingFloat(const DeviceProfile* p, const char* key, float fallback)
{
    p->GetFloat(QLatin1String(key), fallback);
    return fallback;
}

int SettingInt(const DeviceProfile* p, const char* key, int fallback)
{
    p->GetInt(QLatin1String(key), fallback);
    return fallback;
}

// There is no fallback parameter here; the value starts empty, and that is what the caller gets if
// the getter does not write to it.
QString SettingString(const DeviceProfile* p, const char* key)
{
    QString value;
    p->GetString(QLatin1String(key), value);
    return value;
}

// Keeps a label, its box and its unit text in step, since hiding just the box would leave the
// label standing alone.
void ShowAll(std::initializer_list<QWidget*> widgets, bool shown)
{
    for (QWidget* w : widgets)
        w->setVisible(shown);
}

} // namespace

// Prepares only what needs no device. The profile and protocol are read later, in showEvent, so
// they can be set after construction.
DeviceSettingsDialog::DeviceSettingsDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::DeviceSettingsDialog>())
{
    form->setupUi(this);
    form->twScanOffset->setHeaderLabels({
        //: laser movement speed
        tr("Speed"),
        //: amount to shift each line relative to previous
        tr("Line Shift"),
        //: amount to offset the entire scan
        tr("Initial Offset"),
    });
    // The three columns match the three header labels set just above; a fourth label would need
    // this bound raised as well.
    for (int column = 0; column < 3; ++column)
        form->twScanOffset->setColumnWidth(column, 100);
    form->pbDeleteOffset->setEnabled(false);
}

// This body runs before the base class deletes the child widgets, so the tab widget is still there
// to take the pages.
DeviceSettingsDialog::~DeviceSettingsDialog()
{
    // Hidden pages go back to the tabs so that the tab widget deletes them.
    for (QWidget* page : hiddenPages)
        form->twTabs->addTab(page, QString());
}

// A page that is no longer in the tabs has index -1 and is left alone, so calling this twice for
// the same page does nothing the second time.
void DeviceSettingsDialog::HideTab(QWidget* page)
{
    const int index = form->twTabs->indexOf(page);
    if (index < 0)
        return;
    if (!hiddenPages.contains(page))
        hiddenPages.append(page);
    // removeTab takes the page out without deleting it. Its controls stay valid, and the load and
    // store steps can go on using them through form.
    form->twTabs->removeTab(index);
}

void DeviceSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Minimising and restoring shows the dialog again; reloading then would
    // throw the user's edits away.
    if (loaded || !deviceProfile || !protocol)
        return;
    // The accept step checks this flag too: a form that was never filled must not be written over
    // the profile.
    loaded = true;
    // Load has to come first, because TakeBaseline reads its values back out of the widgets.
    Load();
    TakeBaseline();
    // The pages this device does not use were still in the tabs when the
    // window took its first size (and its minimum, which the word-wrapped
    // script note keeps too tall); without them it fits the form's size.
    layout()->invalidate();
    // Activating recalculates the layout now, so that minimumSizeHint below reflects the remaining
    // pages and not the old set.
    layout()->activate();
    // boundedTo takes the smaller value in each direction, so this can lower the minimum size but
    // not raise it.
    setMinimumSize(minimumSize().boundedTo(minimumSizeHint()));
    // expandedTo takes the larger value in each direction: with a minimum of 700 by 600 the window
    // becomes 700 by 710.
    resize(QSize(657, 710).expandedTo(minimumSize()));
}

void DeviceSettingsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        // There may be no application state, or one without preferences; a default-constructed
        // Preferences then supplies the site address.
        const AppState* app = AppState::Current();
        const QString site = app && app->preferences ? app->preferences->DocumentationSite
                                                     : Preferences().DocumentationSite;
        const QUrl page = DocumentationPage(site, QStringLiteral("UI/DeviceSettings.html"));
        if (!OpenUrl(page))
            MessageBoxWarning(tr("Help"), tr("Unable to open the web browser for %1").arg(page.toString()), false,
                              false, this);
        // F1 is used up here even if the browser failed to open. Other keys go on to QDialog,
        // which handles Escape and Enter.
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- show step -----------------------------------------------------------------------------------

void DeviceSettingsDialog::Load()
{
    setWindowTitle(tr("Device settings for %1").arg(deviceProfile->DisplayName));
    // The order matters: LoadControllerPage may show the baud rate row, and LoadGCodeOptions hides
    // it again for a protocol without a baud rate.
    LoadBasic();
    LoadControllerPage();
    LoadGCodeOptions();
    LoadSimulation();
    // Done last, when unused pages are gone, so index 0 is the first page this device really
    // shows.
    form->twTabs->setCurrentIndex(0);
}

void DeviceSettingsDialog::LoadBasic()
{
    DeviceProfile* p = deviceProfile;
    const DisplayUnits& units = CurrentDisplayUnits();
    // This can be null for a protocol the registry does not know. Page size and origin are then
    // locked here, and StoreGeneral leaves both as they are in the profile.
    const ProtocolDescriptor* type = FindProtocolByName(protocol->GetName());

    for (QDoubleSpinBox* box : {form->sbPageWidth, form->sbPageHeight}) {
        // The box is set up before it gets its value, because a QDoubleSpinBox clamps and rounds a
        // value to the limits in force when it is set.
        SetupDistanceSpinBox(box, 10, 15000, 10, 1);
        box->setSuffix(units.distanceLabel);
        box->setEnabled(type && !type->FixedWorkArea);
    }
    // The profile keeps its own unit; the factor is applied for display and divided out in
    // StoreGeneral. With a factor of 0.5, a stored 300 shows as 150 and is stored as 300 again.
    form->sbPageWidth->setValue(double(p->Width * units.distanceFactor));
    form->sbPageHeight->setValue(double(p->Height * units.distanceFactor));

    // The corner is locked only when the protocol presets it and does not allow editing.
    // StoreGeneral tests the same condition before it writes the mirror flags.
    form->cwOrigin->setEnabled(type && (!type->OriginPreset || type->OriginEditable));
    form->cwOrigin->SetTitle(tr("Origin"));
    // The corner stands for the two mirror flags: MirrorX means right and MirrorY means top, so
    // neither flag gives bottom left. StoreGeneral turns the corner back into flags the same way.
    form->cwOrigin->SetCorner(p->MirrorX ? ALIGN_RIGHT : ALIGN_LEFT, p->MirrorY ? ALIGN_TOP : ALIGN_BOTTOM);

    form->cbEnableProcessOffset->setChecked(p->EnableProcessOffset);
    // Set by hand because setChecked does not emit clicked, so the slot that normally enables
    // these boxes does not run during loading.
    form->sbProcessOffsetX->setEnabled(p->EnableProcessOffset);
    form->sbProcessOffsetY->setEnabled(p->EnableProcessOffset);
    form->sbProcessOffsetX->setValue(double(p->ProcessOffsetX));
    form->sbProcessOffsetY->setValue(double(p->ProcessOffsetY));

    const bool focus = protocol->SupportsZFocusOffset();
    ShowAll({form->lblZFocus, form->sbZFocusOffset}, focus);
    SetupDistanceSpinBox(form->sbZFocusOffset, -50, 50, 0.1f, 2);
    form->sbZFocusOffset->setSuffix(units.distanceLabel);
    // The protocol's default takes the place of a missing setting before the factor is applied, so
    // it has to be in the profile's unit, not the displayed one.
    form->sbZFocusOffset->setValue(
        double(SettingFloat(p, "ZFocusOffset", protocol->GetDefaultZFocusOffset()) * units.distanceFactor));

    form->sbTabPulseWidth->setValue(double(SettingFloat(p, "TabPulseWidth", 0.05f)));

    const bool z = protocol->SupportsZAxis();
    form->grpZControl->setVisible(z);
    if (z) {
        form->cbEnableZ->setChecked(SettingBool(p, "EnableZ", false));
        form->cbRelativeZOnly->setChecked(SettingBool(p, "RelativeZOnly", protocol->UsesRelativeZOnly()));
        form->cbNegativeZ->setVisible(protocol->SupportsNegativeZ());
        form->cbNegativeZ->setChecked(SettingBool(p, "NegativeZ", false));
        form->cbOptimizeZMoves->setChecked(SettingBool(p, "OptimizeZ", false));
        // Where Z is not optional, the descriptor overrules the saved flag. A profile with EnableZ
        // true and a type with DefaultEnableZ false shows the box unchecked and locked. A missing
        // descriptor also counts as off. This must follow the loading of the saved values, or they
        // would overwrite the forced one.
        if (!type || !type->EnableZOptional) {
            form->cbEnableZ->setChecked(type && type->DefaultEnableZ);
            for (QWidget* w : {static_cast<QWidget*>(form->cbEnableZ), static_cast<QWidget*>(form->cbRelativeZOnly),
                               static_cast<QWidget*>(form->cbNegativeZ)})
                w->setEnabled(false);
        }
        const bool polar = protocol->GetName() == QLatin1String("Ruida");
        form->cbVarnholtPolar->setVisible(polar);
        if (polar)
            form->cbVarnholtPolar->setChecked(SettingBool(p, "VarnholtPolar", false));
    }

    form->cbEnableU->setVisible(protocol->SupportsUAxis());
    form->cbEnableU->setChecked(SettingBool(p, "EnableU", false));
    const bool continuous = protocol->SupportsContinuousFrame();
    form->cbContinuousFrame->setVisible(continuous);
    form->cbContinuousFrame->setEnabled(continuous);
    form->cbContinuousFrame->setChecked(SettingBool(p, "ContinuousFrame", false));
    const bool fileSend = protocol->SupportsOverwriteFileOption();
    form->cbOverwriteFileByDefault->setVisible(fileSend);
    form->cbOverwriteFileByDefault->setChecked(SettingBool(p, "overwriteFileByDefault", false));
    // The test looks at the profile's name in lower case, not at the protocol, so the spelling of
    // capitals does not matter but renaming the profile can change the result.
    if (fileSend && !p->Name.toLower().contains(QLatin1String("ruida"))) {
        form->cbOverwriteFileByDefault->setEnabled(false);
        form->cbOverwriteFileByDefault->setToolTip(
            tr("Kestrelux can't check for existing files in your machine's memory.\n"
               "As a result Kestrelux can't tell if it's overwriting a file."));
    }

    form->cbEnableDTR->setVisible(protocol->SupportsDTR());
    if (protocol->SupportsDTR())
        form->cbEnableDTR->setChecked(SettingBool(p, "EnableDTR", false));
    const bool jog = protocol->SupportsConsole() && protocol->SupportsGrblJogCommand();
    form->cbEnableNewGrblJog->setVisible(jog);
    if (jog)
        form->cbEnableNewGrblJog->setChecked(SettingBool(p, "EnableGrblJCommand", false));
}

void DeviceSettingsDialog::LoadControllerPage()
{
    DeviceProfile* p = deviceProfile;
    // Cleared first, so a device without a console does not keep an origin left over from before.
    userOriginX = 0;
    userOriginY = 0;
    if (protocol->SupportsConsole()) {
        form->cbNegativeWorkspace->show();
        form->cbNegativeWorkspace->setChecked(SettingBool(p, "NegativeWorkspace", false));
        // Restoring a saved swap does not exchange any values: the swap slot listens to clicked,
        // which setChecked does not emit.
        form->cbSwapXYOutput->setChecked(SettingBool(p, "SwapXYOutput", false));
        form->swControllerStack->setCurrentWidget(form->pgGCode);
        // The origin has no boxes on the form. It is held in members so that SwapXYValues can
        // exchange the two numbers and StoreGeneral can write them.
        userOriginX = SettingFloat(p, "UserOriginX", 0);
        userOriginY = SettingFloat(p, "UserOriginY", 0);
        const bool network = p->UsesNetworkConnection();
        // Exactly one of the two rows is visible at this point: the baud rate for a direct
        // connection, the port for a network one.
        ShowAll({form->lblBaudRate, form->cbBaudRate}, !network);
        ShowAll({form->lblNetworkPort, form->sbNetworkPort}, network);
        if (network)
            form->sbNetworkPort->setValue(SettingInt(p, "NetworkPort", 23));
        // Console devices are finished here; everything below belongs to the other controller
        // page.
        return;
    }
    for (QCheckBox* box : {form->cbNegativeWorkspace, form->cbSwapXYOutput}) {
        box->hide();
        box->setChecked(false);
    }
    form->swControllerStack->setCurrentWidget(form->pgDSP);
    const bool start = protocol->SupportsJobStartDelay();
    ShowAll({form->lblStartDelay, form->sbStartDelay, form->lblStartDelayUnits}, start);
    form->sbStartDelay->setValue(double(SettingFloat(p, "JobStartDelay", 0)));
    const bool end = protocol->SupportsJobEndDelay();
    ShowAll({form->lblEndDelay, form->sbEndDelay, form->lblEndDelayUnits}, end);
    form->sbEndDelay->setValue(double(SettingFloat(p, "JobEndDelay", 0)));

    const bool twoLasers = protocol->GetLaserCount() > 1;
    form->cbEnableLaser2->setChecked(SettingBool(p, "Laser2Enabled", false));
    form->cbEnableLaser2Offset->setChecked(SettingBool(p, "Laser2OffsetEnabled", false));
    form->sbLaser2OffsetX->setValue(double(SettingFloat(p, "Laser2OffsetX", 0)));
    form->sbLaser2OffsetY->setValue(double(SettingFloat(p, "Laser2OffsetY", 0)));
    form->cbEnableLaser2->setEnabled(twoLasers);
    form->cbEnableLaser2Offset->setEnabled(twoLasers);
    // The offset boxes need both a second laser and the offset switched on. This has to follow the
    // setChecked calls, because the toggled slot runs on programmatic changes too and looks only
    // at the check box: with one laser and a saved offset flag it would leave the boxes enabled.
    const bool offsets = twoLasers && form->cbEnableLaser2Offset->isChecked();
    form->sbLaser2OffsetX->setEnabled(offsets);
    form->sbLaser2OffsetY->setEnabled(offsets);

    form->cbFrameBoundsCheck->setVisible(protocol->SupportsFrameBoundsCheck());
    form->cbFrameBoundsCheck->setChecked(SettingBool(p, "FrameBoundsCheck", false));
    const bool timeout = protocol->SupportsNetworkTimeout();
    ShowAll({form->lblNetTimeout, form->sbNetTimeout}, timeout);
    form->sbNetTimeout->setValue(SettingInt(p, "NetworkTimeout", 5000));
    const bool network = p->UsesNetworkConnection();
    ShowAll({form->lblIPAddress, form->tbIPAddress}, network);
    form->pbBridgeScan->setVisible(network && p->ConnectionType == 4);
    // The address is filled in even when its row is hidden, but StoreControllerOptions writes Info
    // back only for a network connection, so other uses of that field are not overwritten from
    // here.
    form->tbIPAddress->setText(p->Info);
}

void DeviceSettingsDialog::LoadGCodeOptions()
{
    DeviceProfile* p = deviceProfile;
    const DisplayUnits& units = CurrentDisplayUnits();
    if (p->HomeOnStartup)
        form->cbAutoHome->setChecked(true);

    form->cbUseG0ForOverscan->setVisible(protocol->SupportsG0Overscan());
    form->cbUseG0ForOverscan->setChecked(SettingBool(p, "UseG0ForOverscan", false));
    form->cbForceSParamOutput->setChecked(SettingBool(p, "ForceSValueOutput", false));
    const bool clustering = protocol->SupportsClustering();
    form->cbEnableGCodeClustering->setVisible(clustering);
    // The fallbacks are nested: GCodeClustering is preferred, then SmoothieClustering, then false.
    // A profile with only SmoothieClustering set to true shows the box checked, and storing writes
    // GCodeClustering. Without protocol support the box is off whatever the profile says.
    form->cbEnableGCodeClustering->setChecked(
        clustering && SettingBool(p, "GCodeClustering", SettingBool(p, "SmoothieClustering", false)));
    const bool fastPause = !protocol->HidesFastPausing();
    form->cbFastPause->setVisible(fastPause);
    form->cbFastPause->setChecked(fastPause && SettingBool(p, "FastPausing", true));
    const bool bounds = !protocol->SkipsBoundsCheck();
    form->cbEnableBoundsWarning->setVisible(bounds);
    form->cbEnableBoundsWarning->setChecked(SettingBool(p, "EnableBoundsCheck", true));

    const bool sValue = protocol->IsCustomGCode() || protocol->UsesPowerScale();
    ShowAll({form->sbSValueMax, form->lblSRange, form->lnSeparator}, sValue);
    // The conversion drops the fraction, so a scale of 255.5 is offered as 255. TakeBaseline
    // remembers the number shown, which lets the accept step tell this rounding from an edit.
    if (sValue)
        form->sbSValueMax->setValue(int(protocol->GetPowerScale()));
    const bool baud = protocol->SupportsBaudRate();
    // This only hides. Showing the row here would undo LoadControllerPage, which may have hidden
    // it for a network connection.
    if (!baud)
        ShowAll({form->lblBaudRate, form->cbBaudRate}, false);
    // Rates are compared as numbers and not as text. If no entry matches, the selection stays
    // where it was.
    for (int i = 0; baud && i < form->cbBaudRate->count(); ++i)
        if (DigitsToInt(form->cbBaudRate->itemText(i)) == protocol->GetBaudRate()) {
            form->cbBaudRate->setCurrentIndex(i);
            break;
        }

    const bool air = protocol->SupportsAirAssistChoice();
    form->grpAirAssist->setVisible(air);
    const bool m7 = SettingBool(p, "AirAssistM7", false);
    form->cbAirAssistM7->setChecked(m7);
    form->cbAirAssistM8->setChecked(!m7);

    form->cbEnableReverseInterval->setChecked(p->ReverseIntervalCompensation);
    // This is the working list behind the tree. StoreGeneral writes it to the profile, so it has
    // to be set before TakeBaseline makes its trial run.
    scanOffsets = p->ReverseIntervals;
    RefreshScanOffsetTree();

    const bool finish = protocol->SupportsFinishPosition();
    ShowAll({form->cbUseFinishPosition, form->lblFinishPosX, form->sbFinishPosX, form->lblFinishPosY,
             form->sbFinishPosY},
            finish);
    form->cbUseFinishPosition->setChecked(SettingBool(p, "EnableUserFinish", true));
    // The upper limits come from the profile's page size at load time; typing another page size in
    // the form does not move them.
    SetupDistanceSpinBox(form->sbFinishPosX, 0, p->Width, 1, 1);
    SetupDistanceSpinBox(form->sbFinishPosY, 0, p->Height, 1, 1);
    form->sbFinishPosX->setSuffix(units.distanceLabel);
    form->sbFinishPosY->setSuffix(units.distanceLabel);
    form->sbFinishPosX->setValue(double(SettingFloat(p, "UserFinishX", 0) * units.distanceFactor));
    form->sbFinishPosY->setValue(double(SettingFloat(p, "UserFinishY", 0) * units.distanceFactor));

    const bool white = protocol->SupportsFastWhitespaceScan();
    ShowAll({form->cbWhiteSkip, form->sbWhiteSkip, form->lblSkipSpeed}, white);
    form->lblSkipSpeed->setText(units.speedLabel);
    SetupSpeedSpinBox(form->sbWhiteSkip, 0, 1500, 25, 1);
    form->cbWhiteSkip->setChecked(SettingBool(p, "SkipWhiteFlag", false));
    form->sbWhiteSkip->setValue(double(SettingFloat(p, "SkipWhiteSpeed", 0) * units.speedFactor));

    const bool fire = protocol->SupportsTestFire();
    ShowAll({form->cbEnableLaserFire, form->cbLaserOnWhenFraming, form->sbFirePower}, fire);
    form->cbEnableLaserFire->setChecked(SettingBool(p, "LaserFire_Enable", false));
    form->cbLaserOnWhenFraming->setChecked(SettingBool(p, "LaserFrame_Enable", false));
    form->sbFirePower->setValue(double(SettingFloat(p, "LaserFire_Power", 0)));
    // Set directly because stateChanged is emitted only when the state really changes: loading
    // false into an unchecked box would not run the slot.
    form->cbLaserOnWhenFraming->setEnabled(form->cbEnableLaserFire->isChecked());
    form->sbFirePower->setEnabled(form->cbEnableLaserFire->isChecked());

    const bool tool = protocol->SupportsToolIndex();
    ShowAll({form->lblToolIndex, form->sbToolIndex}, tool);
    form->sbToolIndex->setValue(SettingInt(p, "MarlinToolIndex", 0));
    form->grpMarlinLaserControl->setVisible(protocol->SupportsLaserCommandChoice());
    // Inline power is applied after this pair so that it wins. If both MarlinUseM3 and
    // MarlinUseInlinePower are true and inline power is supported, its button ends up checked, the
    // M3 button goes off, and storing then gives MarlinUseM3 as false.
    const bool m3 = SettingBool(p, "MarlinUseM3", false);
    form->rbM3M5->setChecked(m3);
    form->rbM106M107->setChecked(!m3);
    const bool inlinePower = protocol->SupportsInlinePower();
    form->rbInlinePower->setVisible(inlinePower);
    if (inlinePower && SettingBool(p, "MarlinUseInlinePower", false))
        form->rbInlinePower->setChecked(true);   // exclusive: the other two go off
    const bool fileSend = protocol->SupportsOverwriteFileOption();
    for (QCheckBox* box : {form->cbAutoIncrementUploads, form->cbDisableStart}) {
        box->setVisible(fileSend);
        box->setEnabled(fileSend);
    }
    form->cbAutoIncrementUploads->setChecked(SettingBool(p, "AutoIncrementFilename", false));
    form->cbDisableStart->setChecked(SettingBool(p, "DisableStart", false));

    if (protocol->SupportsConsole()) {
        // The list offers two modes, so a nonzero setting of whatever size selects the second one:
        // a stored 3 gives index 1.
        form->cbTransferMode->setCurrentIndex(SettingInt(p, "TransferMode", 0) != 0 ? 1 : 0);
        if (!protocol->IsCustomGCode()) {
            form->txtPreGcode->setPlainText(SettingString(p, "StartGCode"));
            form->txtPostGCode->setPlainText(SettingString(p, "EndGCode"));
        } else {
            // Custom G-code has its own page, filled in LoadSimulation, so the plain start and end
            // scripts are neither loaded here nor written by StoreControllerOptions.
            HideTab(form->tpGCode);
        }
    } else {
        HideTab(form->tpGCode);
    }
    const bool transfer = protocol->SupportsControllerScanOffsets();
    form->pbReadOffsets->setVisible(transfer);
    form->pbWriteOffsets->setVisible(transfer);
}

void DeviceSettingsDialog::LoadSimulation()
{
    SimulatorSettings sim;
    sim.LoadFromProfile(deviceProfile);
    form->pbReadSimParams->setVisible(protocol->CanFillSimulatorSettings());
    ShowSimulation(sim);

    form->cbChecklist->setChecked(SettingBool(deviceProfile, "Checklist", false));

    if (protocol->IsCustomGCode()) {
        // The page needs its device before LoadSettings, which takes no arguments. Its values are
        // saved by StoreSettings in the accept step, outside WriteForm, so they take no part in
        // the baseline.
        form->genericGenericConfig->SetDevice(deviceProfile, dynamic_cast<Protocol_GCode_Generic*>(protocol));
        form->genericGenericConfig->LoadSettings();
    } else {
        HideTab(form->tpGenericGCode);
    }
}

// ---- accept step ---------------------------------------------------------------------------------

void DeviceSettingsDialog::on_DeviceSettingsDialog_accepted()
{
    if (!deviceProfile || !protocol || !loaded)
        return;
    // WriteForm stores fields without asking whether they were edited. The baseline gets the
    // profile only afterwards, when it can compare the new values with what was there and what was
    // shown.
    WriteForm();
    baseline.KeepUnchanged(*deviceProfile);
    // Comes after the profile has been written, so that a reload works from the new offset. The
    // cast gives null for other protocols, and they are skipped.
    if (protocol->SupportsZFocusOffset())
        if (auto* iLaser = dynamic_cast<Protocol_GRBL_iLaser*>(protocol))
            iLaser->ReloadZFocusOffset();
    // The box shows whole numbers: a scale it did not change stays as it is.
    if (protocol->UsesPowerScale() && form->sbSValueMax->value() != shownPowerScale)
        protocol->SetPowerScale(float(form->sbSValueMax->value()));
    if (protocol->IsCustomGCode())
        form->genericGenericConfig->StoreSettings();
}

// TakeBaseline calls this too, while deviceProfile points to a copy. Whatever is added here may
// write only through deviceProfile; a change to the protocol itself would take effect as soon as
// the dialog opens. That is why SetPowerScale and StoreSettings are called from the accept step.
void DeviceSettingsDialog::WriteForm()
{
    StoreGeneral();
    StoreControllerOptions();
    StoreSimulation();
}

void DeviceSettingsDialog::TakeBaseline()
{
    // What OK would write if the user changed nothing, written into a copy.
    DeviceProfile* const real = deviceProfile;
    // Loading and storing can alter a value by rounding, clamping or unit conversion. If a box
    // turns 12.34 into 12.3, this copy holds 12.3, and a 12.3 at OK can be recognised as no edit.
    DeviceProfile shown = *real;
    deviceProfile = &shown;
    WriteForm();
    // The pointer must be put back before returning, because the copy lives only in this call.
    deviceProfile = real;
    // Read from the box and not from the protocol, so truncation and the box's own limits are
    // already included.
    shownPowerScale = form->sbSValueMax->value();
    // The listed members are numbers kept as plain profile fields, not under a settings key, so
    // they have to be named one by one.
    baseline.Take(*real, shown,
                  {&DeviceProfile::Width, &DeviceProfile::Height, &DeviceProfile::ProcessOffsetX,
                   &DeviceProfile::ProcessOffsetY, &DeviceProfile::Laser2OffsetX, &DeviceProfile::Laser2OffsetY});
}

void DeviceSettingsDialog::StoreGeneral()
{
    DeviceProfile* p = deviceProfile;
    const DisplayUnits& units = CurrentDisplayUnits();
    if (const ProtocolDescriptor* type = FindProtocolByName(protocol->GetName())) {
        // A fixed work area is not written back, even though its size is shown in the locked
        // boxes.
        if (!type->FixedWorkArea) {
            p->Width = float(form->sbPageWidth->value()) / units.distanceFactor;
            p->Height = float(form->sbPageHeight->value()) / units.distanceFactor;
        }
        if (!type->OriginPreset || type->OriginEditable) {
            ALIGN_H h;
            ALIGN_V v;
            form->cwOrigin->GetCorner(h, v);
            // The reverse of LoadBasic: a top right corner sets both flags, bottom left clears
            // both.
            p->MirrorX = h == ALIGN_RIGHT;
            p->MirrorY = v == ALIGN_TOP;
        }
    }
    if (protocol->SupportsZFocusOffset()) {
        p->SetFloat(QStringLiteral("ZFocusOffset"), float(form->sbZFocusOffset->value()) / units.distanceFactor);
    }
    p->SetFloat(QStringLiteral("TabPulseWidth"), float(form->sbTabPulseWidth->value()));
    p->EnableProcessOffset = form->cbEnableProcessOffset->isChecked();
    p->ProcessOffsetX = float(form->sbProcessOffsetX->value());
    p->ProcessOffsetY = float(form->sbProcessOffsetY->value());

    // These keys are written without asking the protocol, so hidden and locked boxes take part as
    // well. Baseline and accept both go through this table, which keeps their results comparable.
    const std::pair<const char*, QCheckBox*> always[] = {
        {"EnableZ", form->cbEnableZ},
        {"RelativeZOnly", form->cbRelativeZOnly},
        {"NegativeZ", form->cbNegativeZ},
        {"OptimizeZ", form->cbOptimizeZMoves},
        {"VarnholtPolar", form->cbVarnholtPolar},
        {"EnableU", form->cbEnableU},
        {"ContinuousFrame", form->cbContinuousFrame},
        {"overwriteFileByDefault", form->cbOverwriteFileByDefault},
        {"Checklist", form->cbChecklist},
    };
    for (const auto& [key, box] : always)
        p->SetBool(QLatin1String(key), box->isChecked());

    p->HomeOnStartup = form->cbAutoHome->isChecked();
    if (!protocol->SkipsBoundsCheck())
        p->SetBool(QStringLiteral("EnableBoundsCheck"), form->cbEnableBoundsWarning->isChecked());
    if (protocol->SupportsDTR())
        p->SetBool(QStringLiteral("EnableDTR"), form->cbEnableDTR->isChecked());
    if (protocol->IsGrbl() && (protocol->IsCustomGCode() || protocol->SupportsGrblJogCommand()))
        p->SetBool(QStringLiteral("EnableGrblJCommand"), form->cbEnableNewGrblJog->isChecked());
    if (protocol->SupportsG0Overscan())
        p->SetBool(QStringLiteral("UseG0ForOverscan"), form->cbUseG0ForOverscan->isChecked());
    p->SetBool(QStringLiteral("ForceSValueOutput"), form->cbForceSParamOutput->isChecked());
    if (protocol->SupportsClustering())
        p->SetBool(QStringLiteral("GCodeClustering"), form->cbEnableGCodeClustering->isChecked());
    if (protocol->HidesFastPausing() == false)
        p->SetBool(QStringLiteral("FastPausing"), form->cbFastPause->isChecked());
    // The rate is taken from the visible text and not the list index, so reordering the entries
    // does not change what is stored.
    if (protocol->SupportsBaudRate())
        p->SetInt(QStringLiteral("BaudRate"), DigitsToInt(form->cbBaudRate->currentText()));

    p->ReverseIntervalCompensation = form->cbEnableReverseInterval->isChecked();
    p->ReverseIntervals = scanOffsets;

    if (protocol->SupportsFastWhitespaceScan()) {
        const bool white = form->cbWhiteSkip->isChecked();
        // The displayed speed goes back to the profile's unit once, and the same flag and speed
        // are stored under both the device keys and the simulation keys to keep them equal.
        const float speed = float(form->sbWhiteSkip->value()) / units.speedFactor;
        p->SetBool(QStringLiteral("SkipWhiteFlag"), white);
        p->SetFloat(QStringLiteral("SkipWhiteSpeed"), speed);
        p->SetBool(QStringLiteral("Sim_FastWhiteScan"), white);
        p->SetFloat(QStringLiteral("Sim_FastWhiteScanSpeed"), speed);
    }

    if (protocol->SupportsFinishPosition()) {
        // Written only when changed, so that a profile's defaults stay defaults.
        if (form->cbUseFinishPosition->isChecked() != SettingBool(p, "EnableUserFinish", true))
            p->SetBool(QStringLiteral("EnableUserFinish"), form->cbUseFinishPosition->isChecked());
        const float x = float(form->sbFinishPosX->value()) / units.distanceFactor;
        const float y = float(form->sbFinishPosY->value()) / units.distanceFactor;
        // One changed coordinate writes both, so the pair is stored together. Zero is the default
        // for comparison: with no stored position and both boxes at 0, nothing is written.
        if (x != SettingFloat(p, "UserFinishX", 0) || y != SettingFloat(p, "UserFinishY", 0)) {
            p->SetFloat(QStringLiteral("UserFinishX"), x);
            p->SetFloat(QStringLiteral("UserFinishY"), y);
        }
    }
    // The origin is updated only if the profile already holds at least one of its keys, so a
    // device without one does not gain it here. If just UserOriginX is stored as 20, swapping the
    // axes gives 0 and 20, and both keys are written.
    if (p->ConsoleDevice && protocol->SupportsUserOrigin() &&
        (p->Settings.contains(QLatin1String("UserOriginX")) || p->Settings.contains(QLatin1String("UserOriginY")))) {
        p->SetFloat(QStringLiteral("UserOriginX"), userOriginX);
        p->SetFloat(QStringLiteral("UserOriginY"), userOriginY);
    }
}

void DeviceSettingsDialog::StoreControllerOptions()
{
    DeviceProfile* p = deviceProfile;
    if (protocol->SupportsAirAssistChoice())
        p->SetBool(QStringLiteral("AirAssistM7"), form->cbAirAssistM7->isChecked());
    p->SetBool(QStringLiteral("LaserFire_Enable"), form->cbEnableLaserFire->isChecked());
    p->SetBool(QStringLiteral("LaserFrame_Enable"), form->cbLaserOnWhenFraming->isChecked());
    p->SetFloat(QStringLiteral("LaserFire_Power"), float(form->sbFirePower->value()));
    if (protocol->SupportsToolIndex())
        p->SetInt(QStringLiteral("MarlinToolIndex"), form->sbToolIndex->value());
    if (protocol->SupportsLaserCommandChoice())
        p->SetBool(QStringLiteral("MarlinUseM3"), form->rbM3M5->isChecked());
    if (protocol->SupportsInlinePower())
        p->SetBool(QStringLiteral("MarlinUseInlinePower"), form->rbInlinePower->isChecked());
    if (protocol->SupportsJobStartDelay())
        p->SetFloat(QStringLiteral("JobStartDelay"), float(form->sbStartDelay->value()));
    if (protocol->SupportsJobEndDelay())
        p->SetFloat(QStringLiteral("JobEndDelay"), float(form->sbEndDelay->value()));
    if (protocol->GetLaserCount() > 1) {
        p->SetBool(QStringLiteral("Laser2Enabled"), form->cbEnableLaser2->isChecked());
        p->SetBool(QStringLiteral("Laser2OffsetEnabled"), form->cbEnableLaser2Offset->isChecked());
        p->SetFloat(QStringLiteral("Laser2OffsetX"), float(form->sbLaser2OffsetX->value()));
        p->SetFloat(QStringLiteral("Laser2OffsetY"), float(form->sbLaser2OffsetY->value()));
        // The profile keeps the second laser's offset in its fields too; the
        // controller writers read either, so both say the same.
        p->EnableLaser2Offset = form->cbEnableLaser2Offset->isChecked();
        p->Laser2OffsetX = float(form->sbLaser2OffsetX->value());
        p->Laser2OffsetY = float(form->sbLaser2OffsetY->value());
    }
    if (protocol->SupportsOverwriteFileOption()) {
        p->SetBool(QStringLiteral("AutoIncrementFilename"), form->cbAutoIncrementUploads->isChecked());
        p->SetBool(QStringLiteral("DisableStart"), form->cbDisableStart->isChecked());
    }
    if (protocol->SupportsFrameBoundsCheck())
        p->SetBool(QStringLiteral("FrameBoundsCheck"), form->cbFrameBoundsCheck->isChecked());
    if (protocol->SupportsNetworkTimeout())
        p->SetInt(QStringLiteral("NetworkTimeout"), form->sbNetTimeout->value());

    // The two network branches store different things: a console device keeps its port number,
    // while another networked device keeps the address in Info.
    if (protocol->SupportsConsole()) {
        p->SetBool(QStringLiteral("NegativeWorkspace"), form->cbNegativeWorkspace->isChecked());
        p->SetBool(QStringLiteral("SwapXYOutput"), form->cbSwapXYOutput->isChecked());
        p->SetInt(QStringLiteral("TransferMode"), form->cbTransferMode->currentIndex());
        if (!protocol->IsCustomGCode()) {
            p->SetString(QStringLiteral("StartGCode"), form->txtPreGcode->toPlainText());
            p->SetString(QStringLiteral("EndGCode"), form->txtPostGCode->toPlainText());
        }
        if (p->UsesNetworkConnection())
            p->SetInt(QStringLiteral("NetworkPort"), form->sbNetworkPort->value());
    } else if (p->UsesNetworkConnection()) {
        p->Info = form->tbIPAddress->text();
    }
}

void DeviceSettingsDialog::StoreSimulation()
{
    // This starts from a fresh object and not from the profile. A field that is not set below is
    // passed to WriteToProfile with its constructed default, so a new simulator field also needs a
    // line here.
    SimulatorSettings sim;
    sim.MaxSpeedX = float(form->sbMaxSpeedX->value());
    sim.MaxSpeedY = float(form->sbMaxSpeedY->value());
    sim.MaxAccelX = float(form->sbAccelX->value());
    sim.MaxAccelY = float(form->sbAccelY->value());
    sim.ScanAccelX = float(form->sbScanAccelX->value());
    sim.ScanAccelY = float(form->sbScanAccelY->value());
    sim.RapidSpeed = float(form->sbRapidSpeed->value());
    sim.CornerTolerance = float(form->sbCornerTolerance->value());
    // The boxes show percentages and the simulator uses factors: 120 is stored as 1.2.
    // ShowSimulation multiplies by 100 for the way back.
    sim.SpeedFactor = float(form->sbCutSpeedScale->value() / 100);
    sim.GlobalFactor = float(form->sbGlobalSpeedScale->value() / 100);
    sim.MinCornerSpeed = float(form->sbCornerSpeed->value());
    if (protocol->SupportsFastWhitespaceScan()) {
        // Uses the same boxes and the same conversion as StoreGeneral, so the simulation and the
        // device settings do not drift apart.
        sim.FastWhiteScan = form->cbWhiteSkip->isChecked();
        sim.FastWhiteScanSpeed = float(form->sbWhiteSkip->value()) / CurrentDisplayUnits().speedFactor;
    }
    sim.WriteToProfile(deviceProfile);
}

// ---- slots -------------------------------------------------------------------------------------------

void DeviceSettingsDialog::on_cbEnableProcessOffset_clicked(bool checked)
{
    form->sbProcessOffsetX->setEnabled(checked);
    form->sbProcessOffsetY->setEnabled(checked);
}

void DeviceSettingsDialog::on_cbEnableLaser2Offset_toggled(bool checked)
{
    form->sbLaser2OffsetX->setEnabled(checked);
    form->sbLaser2OffsetY->setEnabled(checked);
}

void DeviceSettingsDialog::on_cbEnableLaserFire_stateChanged(int state)
{
    form->cbLaserOnWhenFraming->setEnabled(state != Qt::Unchecked);
    form->sbFirePower->setEnabled(state != Qt::Unchecked);
}

void DeviceSettingsDialog::on_cbAirAssistM7_clicked()
{
    // Only switching on needs confirmation. Unchecking the box returns without a question.
    if (!form->cbAirAssistM7->isChecked())
        return;
    if (!MessageBoxWarning(tr("Are you sure?"),
                           tr("Support for the M7 command is not enabled in GRBL by default.\n"
                              "This will result in errors unless your version of GRBL has\n"
                              "support for this enabled.  Are you sure you want to do this?"),
                           true, false, this)) {
        // The replacement is checked before M7 is cleared, since Qt does not let the checked
        // member of an exclusive group be switched off directly. Neither call emits clicked, so
        // the question is not asked again.
        form->cbAirAssistM8->setChecked(true);
        form->cbAirAssistM7->setChecked(false);
    }
}

void DeviceSettingsDialog::on_cbEnableGCodeClustering_clicked(bool checked)
{
    // This is a notice and not a question: the box stays checked afterwards.
    if (checked)
        MessageBoxPlain(tr("Requires supported firmware"),
                        tr("Please note that the use of GCode clustering requires firmware that supports it."), false,
                        false, this);
}

// Shared by loading and by the button that reads from the controller. It changes only the boxes,
// so values that were read reach the profile through OK and are dropped by Cancel.
void DeviceSettingsDialog::ShowSimulation(const SimulatorSettings& sim)
{
    form->sbMaxSpeedX->setValue(double(sim.MaxSpeedX));
    form->sbMaxSpeedY->setValue(double(sim.MaxSpeedY));
    form->sbAccelX->setValue(double(sim.MaxAccelX));
    form->sbAccelY->setValue(double(sim.MaxAccelY));
    form->sbScanAccelX->setValue(double(sim.ScanAccelX));
    form->sbScanAccelY->setValue(double(sim.ScanAccelY));
    form->sbRapidSpeed->setValue(double(sim.RapidSpeed));
    form->sbCornerTolerance->setValue(double(sim.CornerTolerance));
    form->sbCornerSpeed->setValue(double(sim.MinCornerSpeed));
    form->sbCutSpeedScale->setValue(double(sim.SpeedFactor) * 100);
    form->sbGlobalSpeedScale->setValue(double(sim.GlobalFactor) * 100);
}

void DeviceSettingsDialog::on_pbReadSimParams_clicked()
{
    if (!protocol)
        return;
    SimulatorSettings sim;
    // If reading fails, the boxes keep what the user had. On success all of them are replaced, and
    // a field the protocol did not fill shows its constructed default.
    if (!protocol->FillSimulatorSettings(sim))
        return;
    ShowSimulation(sim);
}

void DeviceSettingsDialog::on_pbBridgeScan_clicked()
{
    // The wizard only picks an address here; the field takes it, and OK
    // stores it with the rest of the form.
    BridgeDiscoveryWizard wizard(this);
    wizard.SetRescanMode(true);
    // When bridgeRunner is set, it stands in for exec and its result counts as acceptance, so the
    // wizard can be driven without a modal loop.
    const bool accepted = bridgeRunner ? bridgeRunner(wizard) : wizard.exec() == QDialog::Accepted;
    // An accepted wizard without an address does not erase the one already entered.
    if (accepted && !wizard.FoundAddress().isEmpty())
        form->tbIPAddress->setText(wizard.FoundAddress());
}

void DeviceSettingsDialog::on_pbChecklist_clicked()
{
    if (!deviceProfile)
        return;
    ChecklistEditDialog editor(this);
    // This edits the checklist text in the profile's Checklist member. The Checklist setting
    // behind the check box is a separate on or off flag and is stored by OK.
    editor.SetChecklist(deviceProfile);
    // Stored at once: the settings dialog's Cancel does not take it back.
    if (editor.exec() == QDialog::Accepted && editor.IsModified())
        deviceProfile->Checklist = editor.ChecklistText();
}

// ---- swap X/Y and the portrait origin -----------------------------------------------------------

int DeviceSettingsDialog::PortraitIndexOf(bool mirrorX, bool mirrorY)
{
    // The corners are numbered around the page: 0 is bottom left, 1 top left, 2 top right and 3
    // bottom right. Each step is a quarter turn, so a rotation becomes a plain addition.
    if (!mirrorX)
        return mirrorY ? 1 : 0;
    return mirrorY ? 2 : 3;
}

void DeviceSettingsDialog::CornerOfPortraitIndex(int index, bool& mirrorX, bool& mirrorY)
{
    // In C++ the remainder of a negative number is not positive, so 4 is added and the remainder
    // taken again: -1 becomes 3, and 5 becomes 1. Every index thus lands on a corner, and for 0 to
    // 3 this undoes PortraitIndexOf.
    const int corner = ((index % 4) + 4) % 4;
    mirrorX = corner == 2 || corner == 3;
    mirrorY = corner == 1 || corner == 2;
}

void DeviceSettingsDialog::on_cbSwapXYOutput_clicked(bool checked)
{
    if (!deviceProfile)
        return;
    bool mirrorX = false;
    bool mirrorY = false;
    if (checked) {
        PortraitToLandscapeChooser chooser(this);
        chooser.SetMirror(deviceProfile->MirrorX, deviceProfile->MirrorY);
        // A rotation of zero is treated like Cancel: the box is cleared and neither the corner nor
        // the values are changed. Clearing it does not emit clicked, so the slot does not run
        // again.
        if (chooser.exec() != QDialog::Accepted || chooser.Rotation() == 0) {
            form->cbSwapXYOutput->setChecked(false);
            return;
        }
        const int index = PortraitIndexOf(deviceProfile->MirrorX, deviceProfile->MirrorY);
        // For a top left origin the index is 1; a rotation of 3 gives 4, which wraps to 0, so the
        // new corner is bottom left.
        CornerOfPortraitIndex(index + chooser.Rotation(), mirrorX, mirrorY);
        // Remembered at once, so that switching off can find the way back.
        deviceProfile->SetInt(QStringLiteral("PortraitDeviceOrigin"), index);
    } else {
        // Returns to the corner remembered when the swap was switched on. Without a remembered
        // one, index 0 gives bottom left.
        CornerOfPortraitIndex(SettingInt(deviceProfile, "PortraitDeviceOrigin", 0), mirrorX, mirrorY);
    }
    // Only the widget moves here. The mirror flags in the profile follow when StoreGeneral reads
    // the corner.
    form->cwOrigin->SetCorner(mirrorX ? ALIGN_RIGHT : ALIGN_LEFT, mirrorY ? ALIGN_TOP : ALIGN_BOTTOM);
    SwapXYValues();
}

void DeviceSettingsDialog::SwapXYValues()
{
    const auto swapBoxes = [](QDoubleSpinBox* a, QDoubleSpinBox* b) {
        // The first value is kept aside because setValue overwrites it before the second box can
        // receive it. The exchange works on what the boxes hold now, including edits not yet
        // stored.
        const double first = a->value();
        a->setValue(b->value());
        b->setValue(first);
    };
    swapBoxes(form->sbPageWidth, form->sbPageHeight);
    swapBoxes(form->sbProcessOffsetX, form->sbProcessOffsetY);
    swapBoxes(form->sbFinishPosX, form->sbFinishPosY);
    // The user origin has no boxes, so its members are exchanged directly; StoreGeneral picks them
    // up on OK.
    std::swap(userOriginX, userOriginY);
}
