#pragma once

#include "devices/propertytreemodel.h"
#include "foundation/firmwaresettinginfo.h"

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace Ui {
class MachineSettings;
}

class Protocol;
class PropertyTree;

// The settings stored inside the controller itself: read from the
// protocol, shown as a property tree, edited, written back (after a backup
// of what the controller held), saved to and loaded from ".kxset" files, and
// the axis step calibration. The opener sets the protocol between
// construction and exec(); the first read runs as soon as the dialog shows.
class MachineSettings : public QDialog
{
    Q_OBJECT

public:
    explicit MachineSettings(QWidget* parent = nullptr);
    ~MachineSettings() override;

    void SetProtocol(Protocol* p) { protocol = p; }

    // A device keeps at most this many backups.
    static constexpr int MaxBackups = 50;

    enum class BackupResult {
        Made,
        NoDevice,      // no current device or no GUID: nothing to back up to
        NothingToSave, // nothing was read from the controller
        Failed,        // the reason says why
    };
    // Saves the controller values (never unsaved edits) into the device's
    // backup folder, then keeps the newest MaxBackups files there.
    BackupResult BackupSettings(QString* reason = nullptr);
    // Writes the settings as a ".kxset" file through a temporary file; false
    // with the reason when the file could not be put in place.
    bool SaveSettingsFile(const QString& path, bool rememberFolder, bool useControllerValues,
                          QString* reason = nullptr);
    // Reads a ".kxset" file into the tree as edits. A file that cannot be
    // used is named with its reason in a message and changes nothing.
    void LoadSettingsFile(const QString& path, bool keepFolder);

    // The ids and values Write hands to the protocol now.
    QMap<int, QVariant> ChangesToWrite() const;

    // For the window's checks.
    Ui::MachineSettings* Form() const { return form.get(); }
    PropertyTree* Tree() const;
    const QVector<FirmwareSettingInfo>& Descriptions() const { return descriptions; }
    const QMap<int, QVariant>& Values() const { return values; }
    const QMap<int, QVariant>& ControllerValues() const { return controllerValues; }
    bool HasChanges() const;
    PropertyTreeModel::Handle PropertyFor(int id) const { return properties.value(id); }
    QString StatusText() const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbRead_clicked();
    void on_pbWrite_clicked();
    void on_pbCalibrate_clicked();
    void valueChanged(PropertyTreeModel::Property* property, const QVariant& value);
    void expanded(PropertyTreeModel::Property* property);
    void on_pbSave_clicked();
    void on_pbLoad_clicked();
    void on_pbLoadBackup_clicked();

private:
    bool WriteSettings();
    void SetStatus(const QString& text);
    void AddSettingProperty(const FirmwareSettingInfo& info, PropertyTreeModel::Handle group);
    bool IsVendorSetting(int id) const { return vendorIds.contains(id); }
    // Asks the vendor warning when it is pending; true when it no longer is.
    bool AskVendorWarning();
    void StorePlacement();

    Protocol* protocol = nullptr;   // not owned
    std::unique_ptr<Ui::MachineSettings> form;
    QVector<FirmwareSettingInfo> descriptions;
    QMap<int, QVariant> values;
    QMap<int, QVariant> controllerValues;
    QMap<int, bool> changed;
    QMap<PropertyTreeModel::Property*, int> propertyIds;
    QMap<int, PropertyTreeModel::Property*> properties;
    QMap<int, int> descriptionIndex;
    QSet<int> vendorIds;            // settings shown under the vendor group
    bool firstShowPending = true;
    bool buildingTree = false;
};
