#pragma once

#include "devicecore/devicecatalog.h"
#include "devicecore/newdeviceinfo.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWizard>

#include <memory>

class DeviceProfile;
class ProtocolDescriptor;
class QModelIndex;

namespace Ui {
class NewDeviceWizard;
}

// Defines one machine by hand: device type, connection, address, name and
// work area, origin, and for the template-driven G-code type its flavour.
// Its only product is the profile BuildProfile gives after an accepted run;
// the wizard stores nothing itself.
class NewDeviceWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId
    {
        ChooseDevicePage = 0,
        ChooseSubDevicePage = 1,
        ChooseCommPage = 2,
        NetworkAddressPage = 3,
        ConfigImportPage = 4,
        DeviceNamePage = 5,
        OriginPage = 6,
        FlavorPage = 7,
        SummaryPage = 8,
    };

    explicit NewDeviceWizard(QWidget* parent = nullptr);
    ~NewDeviceWizard() override;

    // Starts from an existing profile (edit, duplicate, discovery): the
    // choice of device keeps the profile's name, size, origin and address.
    void SetProfile(DeviceProfile profile);

    // Fills `out` from the answers of an accepted run.
    void BuildProfile(DeviceProfile& out) const;

    // Set by the caller between construction and exec().
    bool IsNewDevice = true;
    bool IsDuplicate = false;

    const NewDeviceInfo& Info() const { return DeviceInfo; }
    Ui::NewDeviceWizard* Form() const { return ui.get(); }

    int nextId() const override;
    bool validateCurrentPage() override;
    // Back leaves a page without validating it: the name page keeps what
    // was typed into it all the same.
    void cleanupPage(int id) override;

    // The address text as stored: each part without leading zeros.
    static QString NormalizeAddress(const QString& text);
    // True for four parts of 0 to 255 that make an IPv4 address.
    static bool IsValidAddress(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_NewDeviceWizard_currentIdChanged(int id);
    void on_lwDevices_itemSelectionChanged();
    void on_lwDevices_doubleClicked(const QModelIndex& index);
    void on_lwSubDevices_itemSelectionChanged();
    void on_lwSubDevices_doubleClicked(const QModelIndex& index);
    void on_lw_Comms_itemSelectionChanged();
    void on_lw_Comms_doubleClicked(const QModelIndex& index);
    void on_tbAddress_textChanged(const QString& text);
    void on_leDevName_textChanged(const QString& text);
    void on_sbSizeX_valueChanged(double value);
    void on_sbSizeY_valueChanged(double value);
    void on_pbRL_clicked(bool checked);
    void on_pbRR_clicked(bool checked);
    void on_pbFL_clicked(bool checked);
    void on_pbFR_clicked(bool checked);
    void on_NewDeviceWizard_accepted();
    void on_cbAutoHome_clicked(bool checked);
    void on_lwSizes_itemSelectionChanged();
    void on_pbImportConfig_clicked();
    void on_cmbFlavor_currentIndexChanged(int index);
    void on_pbResetFlavorValues_clicked();

private:
    void SetNextEnabled(bool enabled);
    const ProtocolDescriptor* DeviceType() const;
    QString ShownDeviceName() const;
    QPixmap GetDevicePixmap() const;
    bool IsGalvoType() const;
    bool HasNetworkConnection() const;
    bool ApplyDeviceChoice(const QString& key);
    QString SelectedDeviceKey() const;

    void FillDeviceList();
    void FillConnectionList();
    void ShowAddressPage();
    void ShowImportPage();
    void ShowNamePage();
    bool IsNamePageComplete() const;
    void ShowOriginPage();
    void ShowFlavorPage();
    void StoreFlavorSettings();
    void ShowSummaryPage();

    QString ConnectionName;
    std::unique_ptr<Ui::NewDeviceWizard> ui;
    bool IsPreset = false;
    bool Updating = false;
    QString InitialDeviceKey;
    // The device type whose preset origin was applied last.
    QString PresetAppliedFor;
    // The name the name page proposed last; a name that differs from it was
    // typed by the user and is kept when the page is shown again.
    QString ProposedName;
    DeviceCatalog Catalog;
    DeviceCatalogEntry MakerEntry;
    NewDeviceInfo DeviceInfo;
    QList<int> NetworkConnectionTypes;
};

// Makes the page the wizard's start page when the wizard has it.
void SetWizardStartPage(QWizard* wizard, int pageId);
