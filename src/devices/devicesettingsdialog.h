#pragma once

#include "devicecore/scanoffsetentry.h"
#include "devices/settingsformbaseline.h"

#include <QDialog>
#include <QList>
#include <QVector>

#include <functional>
#include <memory>

namespace Ui {
class DeviceSettingsDialog;
}

class BridgeDiscoveryWizard;
class DeviceProfile;
class Protocol;
class SimulatorSettings;
class QTreeWidgetItem;

// Edits every per-device setting of a gantry machine (G-code and DSP
// controllers) in place: the first show fills the form from the profile and
// from what the protocol can do, OK writes it back, Cancel writes nothing
// but the checklist and the portrait origin, which their buttons store at
// once. Controls the protocol does not support are hidden.
class DeviceSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceSettingsDialog(QWidget* parent = nullptr);
    ~DeviceSettingsDialog() override;

    // Both must be set before the dialog is shown and outlive it.
    void SetDeviceProfile(DeviceProfile* profile) { deviceProfile = profile; }
    void SetProtocol(Protocol* machine) { protocol = machine; }

    // Takes a page out of the tabs for the dialog's life.
    void HideTab(QWidget* page);

    // How the bridge scan's wizard is run: modally by default; a test
    // answers it instead. True when the wizard was accepted.
    using BridgeRunner = std::function<bool(BridgeDiscoveryWizard& wizard)>;
    void SetBridgeRunner(BridgeRunner runner) { bridgeRunner = std::move(runner); }

    // The working copy of the scanning-offset table.
    const QVector<ScanOffsetEntry>& ScanOffsets() const { return scanOffsets; }
    // Sorted insert; an entry of exactly the same speed is replaced.
    void InsertScanOffset(const ScanOffsetEntry& entry);
    // The warning for a shift that looks like millimetres entered in
    // inches; false when the user cancelled.
    bool ConfirmLargeOffset(const ScanOffsetEntry& entry);
    void RefreshScanOffsetTree();

    // Exchanges the X and Y values of the work area, pointer offset,
    // finish position and user origin.
    void SwapXYValues();

    // The portrait origin index of an origin: 0 front-left, 1 rear-left,
    // 2 rear-right, 3 front-right, once around the corners; and back.
    static int PortraitIndexOf(bool mirrorX, bool mirrorY);
    static void CornerOfPortraitIndex(int index, bool& mirrorX, bool& mirrorY);

    // The large-offset warning is asked until the user declines it for the
    // rest of the run.
    static void ResetLargeOffsetWarning();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void on_DeviceSettingsDialog_accepted();
    void on_cbEnableProcessOffset_clicked(bool checked);
    void on_cbEnableLaser2Offset_toggled(bool checked);
    void on_cbEnableLaserFire_stateChanged(int state);
    void on_cbAirAssistM7_clicked();
    void on_cbEnableGCodeClustering_clicked(bool checked);
    void on_pbReadSimParams_clicked();
    void on_pbBridgeScan_clicked();
    void on_pbChecklist_clicked();
    void on_cbSwapXYOutput_clicked(bool checked);
    void on_twScanOffset_itemSelectionChanged();
    void on_pbAddOffset_clicked();
    void on_twScanOffset_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_pbDeleteOffset_clicked();
    void on_pbImportOffsets_clicked();
    void on_pbExportOffsets_clicked();
    void on_pbReadOffsets_clicked();
    void on_pbWriteOffsets_clicked();

private:
    void Load();
    void LoadBasic();
    void LoadControllerPage();
    void LoadGCodeOptions();
    void LoadSimulation();
    // The simulation values into their boxes.
    void ShowSimulation(const SimulatorSettings& sim);
    // The accept step's writes into the profile (not into the protocol).
    void WriteForm();
    // Notes what the form writes as shown, so that OK keeps what the user
    // did not change.
    void TakeBaseline();
    void StoreGeneral();
    void StoreControllerOptions();
    void StoreSimulation();
    bool RunEntryDialog(ScanOffsetEntry& entry);

    std::unique_ptr<Ui::DeviceSettingsDialog> form;
    DeviceProfile* deviceProfile = nullptr;   // not owned
    Protocol* protocol = nullptr;              // not owned
    BridgeRunner bridgeRunner;
    QVector<ScanOffsetEntry> scanOffsets;
    float userOriginX = 0;
    float userOriginY = 0;
    QList<QWidget*> hiddenPages;
    SettingsFormBaseline baseline;
    int shownPowerScale = 0;
    bool loaded = false;   // the form is filled once, so a re-show keeps the user's edits
};
