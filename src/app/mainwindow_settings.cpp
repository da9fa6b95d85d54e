// The Settings command: the settings dialog, then what its choices change in
// the window. The dialog writes the preferences record only; saving and
// applying happen here, whether it was accepted or not, since some of its
// controls act before OK.
#include "app/mainwindow.h"

#include "app/settingsdialog.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionSettingsMenu_triggered() { settings_action_triggered(); }

void MainWindow::on_actionSettingsTool_triggered() { settings_action_triggered(); }

void MainWindow::settings_action_triggered()
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return;
    // The jog panel stores its speeds and distance as they change; the
    // support height is kept in millimetres so that it can be shown again
    // in whatever units the dialog leaves.
    prefs->SupportHeight = float(ui->sbSupportHeight->value() / CurrentDisplayUnits().distanceFactor);
    const bool simpleMode = prefs->SimpleMode;
    const bool defaultCamera = prefs->UseDefaultCameraCapture;
    const bool paletteLabels = prefs->ShowPaletteLabels;

    {
        SettingsDialog::Hooks hooks;
        hooks.applyIconSize = [this](int step) { ApplyIconSize(step); };
        hooks.applyFontSize = [this](float size) { ApplyFontSize(size); };
        hooks.reloadSHXFonts = [this] { ReloadSHXFonts(); };
        SettingsDialog dialog(nullptr, hooks);
        dialog.setStyleSheet(styleSheet());
        RunModalDialog(&dialog);
    }

    SetDisplayUnits(prefs->GetUnits());
    ApplyFontSize(prefs->DisplayFontHeight);
    SendLaserEvent(LaserEventId::WorkAreaView);
    // Shows the boxes in the units in force and saves the preferences.
    SendLaserEvent(LaserEventId::DeviceChanged);
    StopAutoSaveTimer();
    StartAutoSaveTimer();
    UpdateCutOriginCombo();
    if (prefs->SimpleMode != simpleMode) {
        // The short arrangement bar goes with the simple mode, the long one
        // with the full mode.
        ui->tbArrangeLong->setVisible(!prefs->SimpleMode);
        ui->tbArrangement->setVisible(prefs->SimpleMode);
        UpdateDeviceDependentUI(prefs->SimpleMode);
    }
    if (prefs->UseDefaultCameraCapture != defaultCamera)
        MessageBoxInformation(tr("Camera system change"),
                              tr("The camera system change will not take effect until you restart %1")
                                  .arg(ProductInfo::Name()));
    if (prefs->ShowPaletteLabels != paletteLabels)
        UpdateLayerPaletteIcons();
    ApplyIconSize(prefs->ToolButtonSize);
    SendLaserEvent(LaserEventId::Redraw);
}
