#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BridgeDiscoveryWizard;
class DeviceDiscoveryWizard;
class DeviceProfile;
class DiscoveredDevice;
class NewDeviceWizard;
struct DiscoveredNetworkDevice;
class QAction;
class QModelIndex;
class UserItem;

namespace Ui {
class DevicesDialog;
}

// The list of configured machines. The dialog works on copies of the
// stored profiles; OK hands its list to the preferences (with the default
// device) and tells the main window, Cancel stores nothing.
class DevicesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DevicesDialog(QWidget* parent = nullptr);
    ~DevicesDialog() override;

    // What "Import Preferences" runs (the main window's preference import);
    // the devices are read again from the preferences afterwards.
    void SetImportPreferences(std::function<void()> importPreferences);

    // Runs a wizard the dialog made ready; true when it was accepted. The
    // default runs it modally; tests answer it in place.
    using WizardRunner = std::function<bool(NewDeviceWizard& wizard)>;
    void SetWizardRunner(WizardRunner runner);

    // Run the discovery wizards ("Find My Laser", "Kestrelux Bridge"); true
    // when accepted. The default runs them modally; tests answer in place.
    using DiscoveryRunner = std::function<bool(DeviceDiscoveryWizard& wizard)>;
    void SetDiscoveryRunner(DiscoveryRunner runner);
    using BridgeRunner = std::function<bool(BridgeDiscoveryWizard& wizard)>;
    void SetBridgeRunner(BridgeRunner runner);
    // Adds a device for what discovery found: at once with two helper
    // macros for a GRBL router the user names, else through the new-device
    // wizard opened at its name page (its configuration import page for a
    // galvo board).
    void AddDiscoveredDevice(const DiscoveredDevice& found);
    // Adds a device behind a network bridge through the new-device wizard.
    void AddBridgeDevice(const DiscoveredNetworkDevice& found);
    // The working profile for a discovered device.
    static void ProfileFromDiscovered(const DiscoveredDevice& found, DeviceProfile& profile);

    // What the summary shows while the list holds no device: how to add one.
    static QString EmptyListHint();

    // The dialog's copies in list order and the one marked default.
    const std::vector<std::unique_ptr<DeviceProfile>>& Devices() const { return devices; }
    const DeviceProfile* DefaultDevice() const { return defaultDevice; }
    Ui::DevicesDialog* Form() const { return ui.get(); }

    // The context-menu entries offered for the current selection (none
    // unless exactly one row is selected).
    QList<QAction*> ContextMenuActions() const;

    static QString DocumentationPath() { return QStringLiteral("/adding-a-device"); }

    // Writes a device profile file holding the one device ({"DeviceList":
    // [device]}, indented JSON) through a save file, so a failed write leaves
    // any earlier file whole. False with the reason, naming the path.
    static bool WriteDeviceFile(const DeviceProfile& device, const QString& path, QString& error);

    // The settings keys of a device whose text reaches the machine: the
    // job's start and end G-code and the macro buttons' contents.
    static QStringList MachineTextKeys();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slot_firstTimer();
    void on_lvDevices_itemSelectionChanged();
    void on_pbAddNew_clicked();
    void on_pbEdit_clicked();
    void on_pbMakeDefault_clicked();
    void on_pbRemove_clicked();
    void on_DevicesDialog_accepted();
    void on_lvDevices_doubleClicked(const QModelIndex& index);
    void on_pbImportPrefs_clicked();
    void on_lvDevices_customContextMenuRequested(const QPoint& pos);
    void on_duplicate();
    void on_setIcon();
    void on_removeIcon();
    void on_orderByName();
    void on_orderByType();
    void on_pbExport_clicked();
    void on_pbImport_clicked();
    void on_pbAuto_clicked();
    void on_pbBridge_clicked();

private:
    // Connected to the list model's rowsMoved in the constructor (not by
    // name: the model is not a child of the dialog).
    void on_lvDevices_rowsMoved();
    void LoadFromPreferences();
    void RebuildRows();
    void UpdateRow(DeviceProfile* device, bool isDefault, UserItem* row);
    void AddNewDevice(std::unique_ptr<DeviceProfile> device);
    DeviceProfile* FirstSelectedDevice() const;
    DeviceProfile* SingleSelectedDevice() const;
    bool RunWizard(NewDeviceWizard& wizard);
    // The first device from a controller with slow maximum rates switches
    // the speeds to per minute.
    void AdjustUnitsForDiscovered(const DiscoveredDevice& found);
    void SortBy(const std::function<QString(const DeviceProfile&)>& key);
    // After an import: shows the machine text the added devices carry and
    // removes it from them unless the user keeps it; true when it removed it.
    bool ConfirmImportedMachineText(size_t firstAdded);

    std::unique_ptr<Ui::DevicesDialog> ui;
    std::vector<std::unique_ptr<DeviceProfile>> devices;
    DeviceProfile* defaultDevice = nullptr;
    QAction* actDuplicate = nullptr;
    QAction* actSetIcon = nullptr;
    QAction* actRemoveIcon = nullptr;
    QAction* actOrderByName = nullptr;
    QAction* actOrderByType = nullptr;
    QString fileFilter;
    std::function<void()> importPreferences;
    WizardRunner wizardRunner;
    DiscoveryRunner discoveryRunner;
    BridgeRunner bridgeRunner;
};
