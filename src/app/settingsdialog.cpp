/*
 * Fills the settings form from the preferences record, previews some choices while it is open, and
 * writes the rest back at OK. Fill() and on_buttonBox_accepted() mirror each other and walk the
 * same tables, so a plain check box or radio pair needs one row to be both shown and stored.
 * Distances are multiplied by the display factor to be shown and divided by it to be stored;
 * UpdateUnits() changes the factor and the boxes together. Slots are bound by name in setupUi(),
 * before Fill() runs, so filling a control can already call its slot; `filling` keeps the
 * increment slots from storing then.
 */
#include "app/settingsdialog.h"

#include "ui_settingsdialog.h"

#include <QCoreApplication>
#include <QFileDialog>

#include <iterator>

#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "services/startupoptions.h"

namespace {

// Check boxes that show and store one plain option each.
struct SdCheckRow
{
    // The object name in the form, looked up at run time with findChild. The compiler cannot check
    // it: a name the form lacks is skipped both when showing and when storing.
    const char* control;
    bool PreferenceValues::*member;
};

// A new plain option needs its check box in the form and one row here. Options with a side effect
// or a home outside the record, such as the two start-up ones, are handled by hand instead.
const SdCheckRow kSdCheckRows[] = {
    {"cbSimpleMode", &PreferenceValues::SimpleMode},
    {"cbDiscardOutOfBounds", &PreferenceValues::DiscardOutOfBoundsShapes},
    {"cbInvertZoom", &PreferenceValues::InvertMouseZoom},
    {"cbSaveSelectionPrefsToProject", &PreferenceValues::SaveSelectionPrefsToProject},
    {"cbDefaultCutSelected", &PreferenceValues::Optimize_CutSelected},
    {"cbDefaultCutSelectedOrigin", &PreferenceValues::Optimize_UseSelectedOrigin},
    {"cbSaveJobOriginPrefsToProject", &PreferenceValues::SaveJobOriginPrefsToProject},
    {"cbSaveDragHandleEnableState", &PreferenceValues::SaveDragHandleStates},
    {"cbLoadDefaultLayers", &PreferenceValues::LoadDefaultCutLayers},
    {"cbAutoCheckForUpdates", &PreferenceValues::AutoCheckForUpdates},
    {"cbUseSystemClipboard", &PreferenceValues::UseSystemClipboard},
    {"cbPlayFailedTransferSound", &PreferenceValues::PlayFailedTransferSound},
    {"cbIgnoreStartIfMonitorOff", &PreferenceValues::IgnoreStartIfMonitorOff},
    {"cbSaveJobLog", &PreferenceValues::SaveJobLog},
    {"cbEnableRTL", &PreferenceValues::EnableRTL},
    {"cbAlwaysTextDlg", &PreferenceValues::AlwaysTextDlg},
    {"cbAntialias", &PreferenceValues::Antialiasing},
    {"cbFilledRendering", &PreferenceValues::FilledView},
    {"cbReduceMotion", &PreferenceValues::ReduceMotion},
    {"cbDarkBackground", &PreferenceValues::DarkBackground},
    {"cbShowPaletteLabels", &PreferenceValues::ShowPaletteLabels},
    {"cbFullScreenCursor", &PreferenceValues::ShowFullSpanCursor},
    {"cbShowRotarySettingOnMain", &PreferenceValues::ShowRotaryOnMain},
    {"cbShowCCSettingOnMain", &PreferenceValues::ShowCylinderCorrectionOnMain},
    {"cbShowCenterCross", &PreferenceValues::ShowCenterCross},
    {"cbAutoGroupImportedFiles", &PreferenceValues::GroupImportedShapes},
    {"cbAutoSelectImportedFiles", &PreferenceValues::SelectImportedShapes},
    {"cbImportHiddenAIShapes", &PreferenceValues::ImportHiddenAILayers},
    {"cbMatchToolLayerColors", &PreferenceValues::MatchToolLayerColors},
    {"cbDxfAutoDetectUnits", &PreferenceValues::DXFAutoDetectUnits},
    {"cbCameraRotate90", &PreferenceValues::CameraRotate90},
};

// Radio pairs: the first button stands for true, the second for false.
struct SdRadioPair
{
    // Only this button is read at OK: checked stores true, unchecked stores false.
    const char* onButton;
    const char* offButton;
    bool PreferenceValues::*member;
};

// Fill() checks one button of a pair rather than unchecking the other, because Qt does not let the
// checked button of an exclusive group be unchecked directly.
const SdRadioPair kSdRadioPairs[] = {
    {"rb_dxf_ExportArcs", "rb_dxf_ExportLines", &PreferenceValues::DXFExportArcs},
    {"rb_svg_96dpi", "rb_svg_72dpi", &PreferenceValues::Svg96dpi},
    {"rb_hpgl_1000", "rb_hpgl_1016", &PreferenceValues::Hpgl_1000},
    {"rbUseDefaultCapture", "rbUseCustomCapture", &PreferenceValues::UseDefaultCameraCapture},
    {"rbUseHighCameraRes", "rbUseDefaultCameraRes", &PreferenceValues::UseHighestCameraRes},
    {"rbCamColor", "rbCamGray", &PreferenceValues::ColorCameraView},
};

// The unit buttons by the value of "units" they stand for.
const char* const kSdUnitButtons[] = {"rbMmSec", "rbMmMin", "rbInSec", "rbInMin", "rbMixedUnitsSec", "rbMixedUnitsMin"};

// The DXF unit buttons by the value of "DXFUnits".
const char* const kSdDxfUnitButtons[] = {"rb_dxf_mm", "rb_dxf_cm", "rb_dxf_m", "rb_dxf_mics",
                                         "rb_dxf_in", "rb_dxf_ft", "rb_dxf_km"};

// Stored as the data of the contrast entries, in the order from off to high, so the preference
// holds the shade itself and not the position in the list.
const int kSdGridShades[] = {255, 224, 208, 192};

// A function-local static is made on first use, so it can be set at any point of start-up. It
// begins empty, which means the real dialog is shown.
SettingsDialogFolderChooser& SdFolderChooser()
{
    static SettingsDialogFolderChooser chooser;
    return chooser;
}

// Takes an index in the order of kSdUnitButtons: 2 and 3 are the inch buttons, and 4 and 5, the
// mixed ones, count as inches here too.
bool SdInches(int units) { return units >= 2 && units <= 5; }

// Free functions have no tr(), so the class context is named outright. The third argument tells
// equal words apart for translators: "Medium" here and "Medium" for curve quality can be
// translated differently.
QString SdNodeSizeLabel(int step)
{
    switch (step) {
    case 0:
        return QCoreApplication::translate("SettingsDialog", "Normal", "node size display");
    case 1:
        return QCoreApplication::translate("SettingsDialog", "Medium", "node size display");
    case 2:
        return QCoreApplication::translate("SettingsDialog", "Large", "node size display");
    default:
        return QCoreApplication::translate("SettingsDialog", "Largest", "node size display");
    }
}

// The steps run from coarse to fine, the opposite way to the tolerance: step 0 stands for 2.0 and
// step 3 for 0.5, see CurveQualityTolerance().
QString SdCurveQualityLabel(int step)
{
    switch (step) {
    case 0:
        return QCoreApplication::translate("SettingsDialog", "Low", "curve quality");
    case 1:
        return QCoreApplication::translate("SettingsDialog", "Medium", "curve quality");
    case 2:
        return QCoreApplication::translate("SettingsDialog", "High", "curve quality");
    default:
        return QCoreApplication::translate("SettingsDialog", "Perfect", "curve quality");
    }
}

// Any value outside 0 to 5 gets the last label, so the text is not left empty.
QString SdIconSizeLabel(int step)
{
    switch (step) {
    case 0:
        return QCoreApplication::translate("SettingsDialog", "Smallest", "tool icon size");
    case 1:
        return QCoreApplication::translate("SettingsDialog", "Smaller", "tool icon size");
    case 2:
        return QCoreApplication::translate("SettingsDialog", "Normal", "tool icon size");
    case 3:
        return QCoreApplication::translate("SettingsDialog", "Larger", "tool icon size");
    case 4:
        return QCoreApplication::translate("SettingsDialog", "Large", "tool icon size");
    case 5:
        return QCoreApplication::translate("SettingsDialog", "Very Large", "tool icon size");
    default:
        return QCoreApplication::translate("SettingsDialog", "Largest", "tool icon size");
    }
}

// Only the label treats 7 and below alike; the slider's own number is what gets stored and handed
// to the hook.
QString SdFontSizeLabel(int value)
{
    if (value <= 7)
        return QCoreApplication::translate("SettingsDialog", "Default");
    return QStringLiteral("%1").arg(value);
}

} // namespace

SettingsDialogFolderChooser SetSettingsDialogFolderChooser(SettingsDialogFolderChooser chooser)
{
    // The old chooser is moved out first and the shared one assigned at once, since a moved-from
    // std::function has no defined content. Handing the returned one back in later restores the
    // earlier state.
    SettingsDialogFolderChooser previous = std::move(SdFolderChooser());
    SdFolderChooser() = std::move(chooser);
    return previous;
}

// Picks the nearest of the four stored tolerances, with the limits halfway between them: 1.6 gives
// step 1, whose value is 1.5. A value right on a limit goes to the finer step, so 1.75 gives 1 and
// not 0.
int SettingsDialog::CurveQualityStep(float tolerance)
{
    if (tolerance > 1.75f)
        return 0;
    if (tolerance > 1.25f)
        return 1;
    if (tolerance > 0.75f)
        return 2;
    return 3;
}

// Must stay the inverse of CurveQualityStep(): steps 0 to 3 give 2.0, 1.5, 1.0 and 0.5, and each
// of these maps back to its own step. Otherwise the slider would move each time the dialog is
// opened and accepted.
float SettingsDialog::CurveQualityTolerance(int step) { return 2.0f - 0.5f * float(step); }

SettingsDialog::SettingsDialog(QWidget* parent, Hooks h)
    : QDialog(parent), ui(std::make_unique<Ui::SettingsDialog>()), hooks(std::move(h))
{
    ui->setupUi(this);
    Fill();
    // Measured after Fill(), so that the texts and list entries set there count towards the size.
    setMinimumWidth(minimumSizeHint().width() + 30);
    adjustSize();
}

// Runs after OK as well as Cancel. OK has by then put the accepted size in nodeSizeToRestore, so
// this write changes nothing in that case. The destructor is defined here because the unique_ptr
// needs the full Ui class to delete it.
SettingsDialog::~SettingsDialog()
{
    if (Preferences* prefs = CurrentPreferences())
        prefs->NodeCursorSize = nodeSizeToRestore;
}

void SettingsDialog::Fill()
{
    Preferences* prefs = CurrentPreferences();
    // With no record the controls keep the form's own values, and OK stores nothing either.
    if (!prefs)
        return;
    // The increment boxes report their new values while they are filled. Without the flag their
    // slots would store the lengths again after the round trip through the box, which can round
    // them.
    filling = true;
    const float f = CurrentDisplayUnits().distanceFactor;

    SetupDistanceSpinBox(ui->sbGridSpacing, 0.0f, 100.0f, 1.0f, 2);
    SetupDistanceSpinBox(ui->sbGridSnap, 0.0f, 100.0f, 1.0f, 2);

    for (const SdCheckRow& row : kSdCheckRows)
        if (auto* box = findChild<QCheckBox*>(QLatin1String(row.control)))
            box->setChecked(prefs->*row.member);
    for (const SdRadioPair& pair : kSdRadioPairs) {
        auto* on = findChild<QRadioButton*>(QLatin1String(pair.onButton));
        auto* off = findChild<QRadioButton*>(QLatin1String(pair.offButton));
        if (on && off)
            (prefs->*pair.member ? on : off)->setChecked(true);
    }
    // A stored value outside the table leaves the form's own choice standing. The lookups in the
    // two unit tables are used without a test, so each name there must exist in the form.
    const int dxfUnits = prefs->DXFUnits;
    if (dxfUnits >= 0 && dxfUnits < int(std::size(kSdDxfUnitButtons)))
        findChild<QRadioButton*>(QLatin1String(kSdDxfUnitButtons[dxfUnits]))->setChecked(true);

    const int quality = CurveQualityStep(prefs->DisplayTolerance);
    // Set by hand as well, because a slider already at this step sends no valueChanged and the
    // label would keep the form's text.
    ui->lblCurveQuality->setText(SdCurveQualityLabel(quality));
    ui->hsCurveQuality->setValue(quality);

    // Taken before the slider is set: setting it can run on_hsNodeSize_valueChanged(), which
    // writes the slider's value to the preference, and a slider may limit that value to its range.
    nodeSizeToRestore = prefs->NodeCursorSize;
    ui->hsNodeSize->setValue(prefs->NodeCursorSize);
    ui->hsIconSize->setValue(prefs->ToolButtonSize);
    ui->hsFontSize->setValue(int(prefs->DisplayFontHeight));

    // Two flags make three choices. When both are set the bypass wins, and OK then clears the
    // other one, so it leaves at most one set.
    if (prefs->BypassSystemDialogs) {
        ui->rbBypassSystemDialogs->setChecked(true);
    } else if (prefs->UseExternalFileDialog) {
        ui->rbExternalDialogs->setChecked(true);
    } else {
        ui->rbInternalDialogs->setChecked(true);
    }

    const int units = prefs->GetUnits();
    if (units >= 0 && units < int(std::size(kSdUnitButtons)))
        findChild<QRadioButton*>(QLatin1String(kSdUnitButtons[units]))->setChecked(true);

    ui->cbGridContrast->clear();
    ui->cbGridContrast->addItem(tr("Off"), kSdGridShades[0]);
    ui->cbGridContrast->addItem(tr("Low Contrast"), kSdGridShades[1]);
    ui->cbGridContrast->addItem(tr("Medium Contrast"), kSdGridShades[2]);
    ui->cbGridContrast->addItem(tr("High Contrast"), kSdGridShades[3]);
    // A shade that is not in the list shows as "Off": 230 gives -1 from findData, so entry 0 is
    // chosen, and OK then stores 255.
    const int shade = ui->cbGridContrast->findData(prefs->GetGridShade());
    ui->cbGridContrast->setCurrentIndex(shade < 0 ? 0 : shade);

    ui->sbGridSpacing->setValue(double(prefs->GetGridSpacing() * f));
    ui->sbGridSnap->setValue(double(prefs->GetGridSnap() * f));
    // Click tolerance and object snap, like the output tolerance below, are shown as stored: they
    // do not follow the display unit, and OK does not divide them either.
    ui->sbClickSelTolerance->setValue(double(prefs->GetClickSelTolerance()));
    ui->sbObjectSnap->setValue(double(prefs->GetObjSnap()));
    ui->cbGridSnap->setChecked(prefs->IsGridSnapEnabled());
    ui->cbObjectSnap->setChecked(prefs->IsObjSnapEnabled());
    ui->sbControlIncrement->setValue(double(prefs->ControlMoveIncrement * f));
    ui->sbNormalIncrement->setValue(double(prefs->NormalMoveIncrement * f));
    ui->sbShiftIncrement->setValue(double(prefs->ShiftMoveIncrement * f));
    ui->sbAutoClose->setValue(double(prefs->DXFAutoClose * f));
    ui->sbOutputCurveTol->setValue(double(prefs->OutputTolerance));

    // Whole minutes only: 150 seconds show as 2, and OK then stores 120.
    ui->sbAutoSaveMinutes->setValue(prefs->AutoSaveSeconds / 60);

    SetupDefaultFontHeight();
    ui->fcFont->setFontFilters(13);
    ui->fcFont->setCurrentFont(prefs->DefaultFontName);

    // The pair still shows the stored choice but cannot be clicked, so OK writes the same choice
    // back.
    ui->rbUseHighCameraRes->setEnabled(false);
    ui->rbUseDefaultCameraRes->setEnabled(false);

    // These two options are read from the settings folder rather than from the record. What was
    // shown is remembered, so that OK acts only on a real change.
    reuseShown = StartupOptions::ReadReuseSingleInstance(GetSettingsFolder());
    ui->cbAutoReuseKestrelux->setChecked(reuseShown);
    allAddressesShown = StartupOptions::ReadCommandPortAllAddresses(GetSettingsFolder());
    ui->cbCommandPortAllAddresses->setChecked(allAddressesShown);

    ShowSHXPath();
    filling = false;
}

// The box gets a range for each unit, the last argument being 0 for the metric one and 1 for
// inches. The preference is passed as unit 0 whichever is shown, and OK reads it back with 0, so
// no display factor is applied to it.
void SettingsDialog::SetupDefaultFontHeight()
{
    const Preferences* prefs = CurrentPreferences();
    const bool inches = SdInches(CurrentDisplayUnits().mode);
    QNumEntry* box = ui->sbDefaultFontHeight;
    box->SetUnits(inches ? 1 : 0);
    box->SetRange(0.01f, 2000.0f, 2.5f, 2, 0);
    box->SetRange(0.001f, 75.0f, 0.0625f, 4, 1);
    if (prefs)
        box->SetValueInUnits(prefs->DefaultFontHeight, 0);
}

void SettingsDialog::ShowSHXPath()
{
    const Preferences* prefs = CurrentPreferences();
    const QString path = prefs ? prefs->SHXPath : QString();
    ui->lblSHXPath->setText(path.isEmpty() ? tr("No SHX Font Path Configured") : path);
    ui->pbClearSHXFonts->setEnabled(!path.isEmpty());
}

void SettingsDialog::on_hsCurveQuality_valueChanged(int value)
{
    ui->lblCurveQuality->setText(SdCurveQualityLabel(value));
}

void SettingsDialog::on_buttonBox_accepted()
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return;
    // The factor the boxes are shown in right now, which UpdateUnits() may have changed since
    // Fill(). It is read before SetUnits() below, so every distance is divided by the same one.
    const float f = CurrentDisplayUnits().distanceFactor;

    for (const SdCheckRow& row : kSdCheckRows)
        if (auto* box = findChild<QCheckBox*>(QLatin1String(row.control)))
            prefs->*row.member = box->isChecked();
    for (const SdRadioPair& pair : kSdRadioPairs)
        if (auto* on = findChild<QRadioButton*>(QLatin1String(pair.onButton)))
            prefs->*pair.member = on->isChecked();

    prefs->DisplayTolerance = CurveQualityTolerance(ui->hsCurveQuality->value());
    prefs->NodeCursorSize = ui->hsNodeSize->value();
    // Keeps the destructor from putting back the size found at opening.
    nodeSizeToRestore = prefs->NodeCursorSize;
    prefs->ToolButtonSize = ui->hsIconSize->value();
    prefs->DisplayFontHeight = float(ui->hsFontSize->value());

    if (ui->rbBypassSystemDialogs->isChecked()) {
        prefs->BypassSystemDialogs = true;
        prefs->UseExternalFileDialog = false;
    } else {
        prefs->BypassSystemDialogs = false;
        prefs->UseExternalFileDialog = ui->rbExternalDialogs->isChecked();
    }

    // The index is the stored value, so the table order must not change. The two mixed buttons
    // have no slot in this class: choosing one leaves the boxes in their present unit, which still
    // matches `f`.
    for (int i = 0; i < int(std::size(kSdUnitButtons)); ++i)
        if (findChild<QRadioButton*>(QLatin1String(kSdUnitButtons[i]))->isChecked())
            prefs->SetUnits(i);

    prefs->SetGridShade(ui->cbGridContrast->currentData().toInt());
    prefs->SetGridSpacing(float(ui->sbGridSpacing->value()) / f);
    prefs->SetClickSelTolerance(float(ui->sbClickSelTolerance->value()));
    prefs->SetGridSnap(float(ui->sbGridSnap->value()) / f);
    prefs->SetGridSnapEnabled(ui->cbGridSnap->isChecked());
    prefs->SetObjSnap(float(ui->sbObjectSnap->value()));
    prefs->SetObjSnapEnabled(ui->cbObjectSnap->isChecked());

    prefs->AutoSaveSeconds = ui->sbAutoSaveMinutes->value() * 60;

    for (int i = 0; i < int(std::size(kSdDxfUnitButtons)); ++i)
        if (findChild<QRadioButton*>(QLatin1String(kSdDxfUnitButtons[i]))->isChecked())
            prefs->DXFUnits = i;
    prefs->DXFAutoClose = float(ui->sbAutoClose->value()) / f;

    // A font the registry does not know leaves the combo without a font:
    // the name in force is kept rather than emptied.
    const KXFont& font = ui->fcFont->CurrentKXFont();
    if (!font.IsNull())
        prefs->DefaultFontName = font.FamilyName;
    prefs->DefaultFontHeight = ui->sbDefaultFontHeight->GetValueInUnits(0);
    prefs->OutputTolerance = float(ui->sbOutputCurveTol->value());

    const bool reuse = ui->cbAutoReuseKestrelux->isChecked();
    // The event goes out only when the choice differs from the one shown, and updating reuseShown
    // keeps a second OK from sending it again.
    if (reuse != reuseShown) {
        prefs->ReuseSingleInstance = reuse;
        reuseShown = reuse;
        SendLaserEvent(LaserEventId::StartupOptionsChanged);
    }

    // Read by the command port when the program starts; the preferences
    // file does not hold it.
    const bool allAddresses = ui->cbCommandPortAllAddresses->isChecked();
    // After a failed write allAddressesShown keeps the old value, so the choice still counts as
    // changed and another OK tries again.
    if (allAddresses != allAddressesShown) {
        QString error;
        if (StartupOptions::WriteCommandPortAllAddresses(GetSettingsFolder(), allAddresses, &error))
            allAddressesShown = allAddresses;
        else
            MessageBoxCritical(tr("Settings"),
                               tr("The command port option could not be saved: %1").arg(error), false, false,
                               this);
    }
}

// Bound to clicked, which setChecked() does not send. Fill() can therefore show a stored "on"
// without the question, and taking the tick back after a "no" does not call this again.
void SettingsDialog::on_cbCommandPortAllAddresses_clicked(bool checked)
{
    if (!checked)
        return;
    // Other hosts could then start the laser: the user says so knowingly.
    const bool sure = MessageBoxWarning(
        tr("Accept commands from other computers"),
        tr("Any program on any computer that can reach this one could then load files and start jobs on your "
           "laser, with no password. Turn this on only on a network you trust.\n\nAccept commands from other "
           "computers when Kestrelux starts next?"),
        true, false, this);
    if (!sure)
        ui->cbCommandPortAllAddresses->setChecked(false);
}

// The numbers are positions in kSdUnitButtons, the same ones OK stores through SetUnits().
void SettingsDialog::on_rbMmMin_clicked() { UpdateUnits(1); }
void SettingsDialog::on_rbMmSec_clicked() { UpdateUnits(0); }
void SettingsDialog::on_rbInSec_clicked() { UpdateUnits(2); }
void SettingsDialog::on_rbInMin_clicked() { UpdateUnits(3); }

// Changes the unit on display and converts the open boxes from the old factor to the new one; the
// unit preference waits for OK. With factors of 1 and 1/25.4, a box showing 50.8 is divided by 1
// and multiplied by 1/25.4, and shows 2.
void SettingsDialog::UpdateUnits(int units)
{
    const double spacing = ui->sbGridSpacing->value();
    const double snap = ui->sbGridSnap->value();
    const double autoClose = ui->sbAutoClose->value();
    const double increments[] = {ui->sbControlIncrement->value(), ui->sbNormalIncrement->value(),
                                 ui->sbShiftIncrement->value()};
    // Must be read before SetDisplayUnits(), after which only the new factor can be had.
    const double oldFactor = CurrentDisplayUnits().distanceFactor;
    SetDisplayUnits(units);
    const double newFactor = CurrentDisplayUnits().distanceFactor;
    SetupDistanceSpinBox(ui->sbGridSpacing, 0.0f, 100.0f, 1.0f, 2);
    SetupDistanceSpinBox(ui->sbGridSnap, 0.0f, 100.0f, 1.0f, 2);
    ui->sbGridSpacing->setValue(spacing / oldFactor * newFactor);
    ui->sbGridSnap->setValue(snap / oldFactor * newFactor);
    // The other distance boxes are divided by the new factor at OK (or at
    // once, for the increments): they are shown in the new unit too, or a
    // switch from mm to inches would store 25.4 times what was shown. The
    // increments already hold these lengths, so they are not stored again.
    filling = true;
    ui->sbAutoClose->setValue(autoClose / oldFactor * newFactor);
    ui->sbControlIncrement->setValue(increments[0] / oldFactor * newFactor);
    ui->sbNormalIncrement->setValue(increments[1] / oldFactor * newFactor);
    ui->sbShiftIncrement->setValue(increments[2] / oldFactor * newFactor);
    filling = false;
    SetupDefaultFontHeight();
}

// The value comes in the unit on display and is stored without the factor: 0.5 at a factor of
// 1/25.4 is stored as 12.7. The `filling` test lets only the user's own changes through, for the
// other two increments as well.
void SettingsDialog::on_sbControlIncrement_valueChanged(double value)
{
    Preferences* prefs = CurrentPreferences();
    if (prefs && !filling)
        prefs->ControlMoveIncrement = float(value / CurrentDisplayUnits().distanceFactor);
}

void SettingsDialog::on_sbNormalIncrement_valueChanged(double value)
{
    Preferences* prefs = CurrentPreferences();
    if (prefs && !filling)
        prefs->NormalMoveIncrement = float(value / CurrentDisplayUnits().distanceFactor);
}

void SettingsDialog::on_sbShiftIncrement_valueChanged(double value)
{
    Preferences* prefs = CurrentPreferences();
    if (prefs && !filling)
        prefs->ShiftMoveIncrement = float(value / CurrentDisplayUnits().distanceFactor);
}

void SettingsDialog::on_hsNodeSize_valueChanged(int value)
{
    ui->lblNodeSize->setText(SdNodeSizeLabel(value));
    // The preference is set before the event, so that a redraw can already use the new size. There
    // is no `filling` test: nodeSizeToRestore holds the value to go back to.
    if (Preferences* prefs = CurrentPreferences())
        prefs->NodeCursorSize = value;
    SendLaserEvent(LaserEventId::Redraw);
}

// The hook gets each step as the slider moves, but the preference itself is written only at OK. A
// caller may leave any hook empty, so each is tested before the call.
void SettingsDialog::on_hsIconSize_valueChanged(int value)
{
    ui->lblIconSize->setText(SdIconSizeLabel(value));
    if (hooks.applyIconSize)
        hooks.applyIconSize(value);
}

void SettingsDialog::on_hsFontSize_valueChanged(int value) { ui->lblFontSize->setText(SdFontSizeLabel(value)); }

// The font is applied on release and not at each step: dragging from 8 to 12 changes the label on
// the way but calls the hook once, with 12.
void SettingsDialog::on_hsFontSize_sliderReleased()
{
    const int value = ui->hsFontSize->value();
    ui->lblFontSize->setText(SdFontSizeLabel(value));
    if (hooks.applyFontSize)
        hooks.applyFontSize(float(value));
}

void SettingsDialog::on_pbSetSHXPath_clicked()
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return;
    // A Shift click is a short way to clear the folder. With no folder set there is nothing to
    // clear, and it opens the chooser like a plain click.
    if (!prefs->SHXPath.isEmpty() && (InputModifiers::Query() & Qt::ShiftModifier)) {
        on_pbClearSHXFonts_clicked();
        return;
    }
    QFileDialog dialog(this, tr("Select SHX Font Directory"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    if (prefs->BypassSystemDialogs)
        dialog.setOptions(QFileDialog::DontUseNativeDialog);
    // Starts in the present SHX folder, or where the last import came from when none is set.
    dialog.setDirectory(prefs->SHXPath.isEmpty() ? prefs->LastImportPath : prefs->SHXPath);
    QStringList selected;
    bool accepted = false;
    // An installed chooser gets the dialog fully set up, so it can inspect what the user would
    // have seen.
    if (SdFolderChooser()) {
        accepted = SdFolderChooser()(dialog, selected);
    } else {
        accepted = dialog.exec() == QDialog::Accepted;
        selected = dialog.selectedFiles();
    }
    if (accepted) {
        // An accepted answer with no entry, or with several, keeps the folder in force; the fonts
        // are reloaded in either case.
        if (selected.size() == 1)
            prefs->SHXPath = selected.first();
        if (hooks.reloadSHXFonts)
            hooks.reloadSHXFonts();
    }
    ShowSHXPath();
}

void SettingsDialog::on_pbClearSHXFonts_clicked()
{
    Preferences* prefs = CurrentPreferences();
    // Also reached from the Shift click above. The test comes before the question, so that nobody
    // is asked to confirm clearing an empty path.
    if (!prefs || prefs->SHXPath.isEmpty())
        return;
    if (MessageBoxWarning(tr("Confirm Clear SHX Fonts"), tr("Are you sure you want to clear the SHX font directory?"),
                          true, false, this)) {
        // Cleared before the hook runs, so that a reload which looks at the preference finds no
        // folder.
        prefs->SHXPath.clear();
        if (hooks.reloadSHXFonts)
            hooks.reloadSHXFonts();
    }
    ShowSHXPath();
}
