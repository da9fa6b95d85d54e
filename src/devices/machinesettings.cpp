/*
 * Shows the controller's settings as an editable property tree and writes the edits back through
 * the protocol. A successful read fills values and controllerValues alike; edits then alter only
 * values and mark the id in changed, and a successful write copies values over controllerValues.
 * Three maps filled by the read tie tree and settings together: propertyIds leads from a row to
 * its id, properties from the id to its row, descriptionIndex from the id to its description. The
 * protocol must be set before the read queued by the constructor runs, or that read ends at once
 * with Save and Load disabled.
 */
#include "devices/machinesettings.h"

#include "controller/protocol.h"
#include "devices/calibrateaxis.h"
#include "devices/propertytree.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "platform/inputmodifiers.h"
#include "ui_machinesettings.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <climits>
#include <cmath>

namespace {

// The warning about the vendor group is asked once per program run; without
// an application record (a dialog built on its own) it is always pending.
bool VendorWarningPending()
{
    const AppState* state = AppState::Current();
    return !state || state->machineSettingsVendorWarningPending;
}

// Gives the list position of a controller value. The loop runs on after a match, so the last
// choice with the value wins, and position 0 stands in when none has it: values 0, 2, 4 and a
// setting of 4 give 2, a setting of 3 gives 0.
int ChoiceIndex(const FirmwareSettingInfo& info, int value)
{
    int index = 0;
    for (int i = 0; i < info.EnumItems.size(); ++i)
        if (info.EnumItems[i].Value == value)
            index = i;
    return index;
}

// Converting a double outside the int range is undefined in C++, so it is clamped first: 1e10
// becomes INT_MAX and 2.9 becomes 2. The negated comparison also catches NaN, which ends as
// INT_MIN.
int IntLimit(double v)
{
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(v);
}

} // namespace

MachineSettings::MachineSettings(QWidget* parent) : QDialog(parent), form(std::make_unique<Ui::MachineSettings>())
{
    // setupUi also connects the on_<button>_clicked slots by their names, so renaming a button or
    // a slot cuts the connection without a compile error.
    form->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    PropertyTree* tree = Tree();
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(tree->Model(), &PropertyTreeModel::valueChanged, this, &MachineSettings::valueChanged);
    connect(tree, &PropertyTree::propertyExpanded, this, &MachineSettings::expanded);
    form->pbLoad->setEnabled(true);
    form->pbSave->setEnabled(false);
    // The read runs once exec() has shown the dialog: the opener sets the
    // protocol in between.
    QTimer::singleShot(0, this, &MachineSettings::on_pbRead_clicked);
    firstShowPending = true;
}

// Defined here because the unique_ptr needs the complete Ui::MachineSettings to delete it, and the
// header only declares that type.
MachineSettings::~MachineSettings() = default;

PropertyTree* MachineSettings::Tree() const { return form->widget; }

QString MachineSettings::StatusText() const { return form->lblStatus->text(); }

void MachineSettings::SetStatus(const QString& text)
{
    form->lblStatus->setText(text);
    qDebug().noquote() << "machine settings:" << text;
}

bool MachineSettings::HasChanges() const
{
    for (bool c : changed)
        if (c)
            return true;
    return false;
}

// Starts from nothing: pending edits are dropped along with the old rows. LoadSettingsFile and the
// calibration call it too, to get a tree that matches the controller.
void MachineSettings::on_pbRead_clicked()
{
    // Switched off first, so that every early return below leaves both buttons disabled; they come
    // back only once values have arrived.
    form->pbSave->setEnabled(false);
    form->pbLoad->setEnabled(false);
    if (!protocol)
        return;
    descriptions.clear();
    values.clear();
    controllerValues.clear();
    changed.clear();
    // Emptied before the tree is cleared, so that a change reported while the rows go finds no id
    // in valueChanged, and no key is left pointing at a removed property.
    propertyIds.clear();
    properties.clear();
    descriptionIndex.clear();
    vendorIds.clear();
    Tree()->Clear();

    protocol->GetFirmwareSettingInfo(descriptions);
    if (!protocol->ReadFirmwareSettings(values)) {
        // A failed read may have filled part of the map. Emptied, it makes LoadSettingsFile and
        // WriteSettings stop, and controllerValues is still empty, so no backup is made of it.
        values.clear();
        SetStatus(tr("Communication with controller failed"));
        return;
    }
    if (descriptions.isEmpty() || values.isEmpty()) {
        SetStatus(tr("No controller settings returned"));
        return;
    }
    controllerValues = values;
    form->pbSave->setEnabled(true);
    form->pbLoad->setEnabled(true);

    PropertyTreeModel* model = Tree()->Model();
    PropertyTreeModel::Handle group = nullptr;
    PropertyTreeModel::Handle vendor = nullptr;
    for (int i = 0; i < descriptions.size(); ++i) {
        const FirmwareSettingInfo& info = descriptions[i];
        // A group row opens the group for the setting rows that follow it. Id -2 marks the vendor
        // group, other negative ids are sub-groups of it, the rest stand at the top: with ids -2,
        // -1, 5 the second lies under the first and the third is at the top again.
        if (info.Type == FirmwareSettingGroup) {
            // A sub-group without a vendor group before it stands at the top.
            PropertyTreeModel::Handle parent = info.Id < 0 && info.Id != -2 ? vendor : nullptr;
            group = model->AddProperty(PropertyTreeModel::Type::Group, info.Name, parent);
            if (info.Id == -2) {
                vendor = group;
                properties.insert(-2, vendor);
            }
            continue;
        }
        if (info.Type < FirmwareSettingBool || info.Type > FirmwareSettingText || !values.contains(info.Id))
            continue;
        if (properties.contains(info.Id) && info.Id >= 0)
            continue;   // a second row for the same id would edit the same value twice
        AddSettingProperty(info, group);
        descriptionIndex.insert(info.Id, i);
        // Sub-groups are attached directly to the vendor group, so looking at the group and its
        // parent finds every vendor setting; no deeper level is built.
        if (vendor && group && (group == vendor || model->PropertyAt(model->IndexOf(group).parent()) == vendor))
            vendorIds.insert(info.Id);
    }
    // Opening the groups here is no user's expansion of the vendor group.
    buildingTree = true;
    Tree()->expandAll();
    // While the warning is pending the vendor group starts closed, because it is the user's
    // opening of it that makes expanded() ask.
    if (vendor && VendorWarningPending())
        Tree()->SetExpanded(vendor, false);
    buildingTree = false;
    SetStatus(tr("Controller settings read successfully"));
}

void MachineSettings::AddSettingProperty(const FirmwareSettingInfo& info, PropertyTreeModel::Handle group)
{
    PropertyTreeModel* model = Tree()->Model();
    const QVariant value = values.value(info.Id);
    PropertyTreeModel::Handle p = nullptr;
    switch (info.Type) {
    case FirmwareSettingBool:
        p = model->AddProperty(PropertyTreeModel::Type::Bool, info.Name, group);
        model->SetValue(p, value.toBool());
        break;
    case FirmwareSettingInt:
        p = model->AddProperty(PropertyTreeModel::Type::Int, info.Name, group);
        model->SetValue(p, value.toInt());
        model->SetRange(p, IntLimit(info.Minimum), IntLimit(info.Maximum));
        model->SetSingleStep(p, 1);
        break;
    case FirmwareSettingDouble:
        p = model->AddProperty(PropertyTreeModel::Type::Double, info.Name, group);
        model->SetValue(p, value.toDouble());
        model->SetRange(p, info.Minimum, info.Maximum);
        model->SetDecimals(p, info.Decimals);
        model->SetSingleStep(p, 1);
        break;
    case FirmwareSettingEnum: {
        // An enum row holds the position in EnumItems, not the controller's value; valueChanged
        // translates it back. If the value matches no choice the row shows the first one, but
        // values keeps the controller's number until the row is edited.
        p = model->AddProperty(PropertyTreeModel::Type::Enum, info.Name, group);
        QStringList names;
        for (const FirmwareSettingEnumItem& item : info.EnumItems)
            names << item.Text;
        model->SetEnumNames(p, names);
        model->SetValue(p, ChoiceIndex(info, value.toInt()));
        break;
    }
    case FirmwareSettingText:
        p = model->AddProperty(PropertyTreeModel::Type::Text, info.Name, group);
        model->SetReadOnly(p, true);
        model->SetValue(p, value.toString());
        break;
    default:
        return;
    }
    // Entered only now: what the model reported while the value and its
    // limits were set is not an edit.
    propertyIds.insert(p, info.Id);
    properties.insert(info.Id, p);
}

void MachineSettings::valueChanged(PropertyTreeModel::Property* property, const QVariant& value)
{
    // Groups and rows still being built are not in propertyIds, so their reports end here.
    const auto it = propertyIds.constFind(property);
    if (it == propertyIds.constEnd() || !values.contains(it.value()))
        return;
    const int id = it.value();
    // Other types, such as the string of a text row, never reach values and so are never written.
    const int type = value.userType();
    if (type != QMetaType::Bool && type != QMetaType::Int && type != QMetaType::Double)
        return;
    const FirmwareSettingInfo& info = descriptions[descriptionIndex.value(id)];
    if (info.Type == FirmwareSettingEnum) {
        const int index = value.toInt();
        if (index < 0 || index >= info.EnumItems.size())
            return;
        values[id] = info.EnumItems[index].Value;
    } else {
        values[id] = value;
    }
    // The mark is set without comparing with controllerValues: going from 5 to 6 and back to 5
    // still counts as a change and is still written.
    changed[id] = true;
    SetStatus(tr("Controller settings changed"));
}

QMap<int, QVariant> MachineSettings::ChangesToWrite() const
{
    QMap<int, QVariant> out;
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        if (!it.value() || !values.contains(it.key()))
            continue;
        const int id = it.key();
        out.insert(id, values.value(id));
        // Ids above 0xFFFF carry their register in the upper 16 bits: 0x150003 belongs to register
        // 0x15. A change to it sends 0x15 itself, if it has a value, and every id from 0x150000 to
        // 0x15FFFF that has one.
        if (id <= 0xFFFF)
            continue;
        // A bit of a register: the controller takes the whole register, so
        // it goes with the register's own value and with every bit of it as
        // it stands now; a bit written earlier is then not undone by a
        // register value read before that write.
        const int reg = id >> 16;
        if (values.contains(reg))
            out.insert(reg, values.value(reg));
        for (auto v = values.constBegin(); v != values.constEnd(); ++v)
            if (v.key() > 0xFFFF && (v.key() >> 16) == reg)
                out.insert(v.key(), v.value());
    }
    return out;
}

void MachineSettings::on_pbWrite_clicked() { WriteSettings(); }

bool MachineSettings::WriteSettings()
{
    if (!protocol)
        return false;
    QString reason;
    // The backup comes before the write, while controllerValues still holds what was read. Only
    // Failed raises the question; without a device or without values read, the backup is simply
    // passed over.
    if (BackupSettings(&reason) == BackupResult::Failed) {
        qWarning().noquote() << "machine settings backup failed:" << reason;
        if (!MessageBoxWarning(tr("Machine Settings"), reason + QStringLiteral("\n\n") + tr("The backup failed. Write anyway?"),
                               true, false, this)) {
            SetStatus(tr("Nothing written: the backup failed"));
            return false;
        }
    }
    if (descriptions.isEmpty() || values.isEmpty())
        return false;
    if (!protocol->WriteFirmwareSettings(ChangesToWrite())) {
        SetStatus(tr("Controller settings failed to write"));
        return false;
    }
    SetStatus(tr("Controller settings written successfully"));
    // Reached only after a successful write. After a failure the marks stay, so a second attempt
    // sends the same edits; after success the next backup holds what was just written.
    changed.clear();
    controllerValues = values;
    return true;
}

bool MachineSettings::AskVendorWarning()
{
    if (!VendorWarningPending())
        return true;
    const bool yes = MessageBoxWarning(
        tr("Safety warning"),
        tr("Editing vendor settings is potentially dangerous to you and your machine.\nSettings stored here can "
           "affect both operation and safety of the laser.\nChanges may result in damage to the machine, and/or "
           "its safety rating.By choosing to continue, you acknowledge that you understand this.\n\nDo you wish "
           "to continue?"),
        true, false, this);
    if (yes) {
        // Only a yes is remembered, so a refusal brings the question up again next time. Without
        // an application record there is nowhere to keep it, and it is asked each time.
        if (AppState* state = AppState::Current())
            state->machineSettingsVendorWarningPending = false;
    }
    return yes;
}

void MachineSettings::expanded(PropertyTreeModel::Property* property)
{
    PropertyTreeModel::Handle vendor = properties.value(-2);
    // buildingTree keeps the expandAll of a read from raising the warning; a null vendor means the
    // controller's list had no such group.
    if (buildingTree || !VendorWarningPending() || !vendor || property != vendor)
        return;
    if (!AskVendorWarning())
        Tree()->SetExpanded(vendor, false);
}

void MachineSettings::done(int result)
{
    // Only accepting asks about unwritten edits; any other result drops them without a question.
    if (result == QDialog::Accepted && HasChanges()) {
        const bool write = MessageBoxWarning(
            tr("Settings have changed"),
            tr("One or more of the loaded settings are different than those in your controller.\nWould you like "
               "to write the new settings?"),
            true, true, this);
        // A failed write keeps the dialog open with its status, so that the
        // edits are not lost.
        if (write && !WriteSettings())
            return;
    }
    StorePlacement();
    QDialog::done(result);
}

void MachineSettings::StorePlacement()
{
    qDebug().noquote() << "storing machine settings window";
    PreferenceValues* prefs = CurrentPreferenceValues();
    if (!prefs)
        return;
    // The stored width doubles as the sign that a placement exists: showEvent restores nothing
    // unless it is above 0.
    prefs->MachineSettingsPosX = float(pos().x());
    prefs->MachineSettingsPosY = float(pos().y());
    prefs->MachineSettingsSizeX = float(width());
    prefs->MachineSettingsSizeY = float(height());
}

void MachineSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!firstShowPending)
        return;
    firstShowPending = false;
    const PreferenceValues* prefs = CurrentPreferenceValues();
    // Holding Shift while the dialog opens skips the stored placement and leaves the default one.
    if (!(InputModifiers::Query() & Qt::ShiftModifier) && prefs && prefs->MachineSettingsSizeX > 0.0f) {
        qDebug().noquote() << "restoring machine settings window";
        const QPoint stored(int(prefs->MachineSettingsPosX), int(prefs->MachineSettingsPosY));
        for (const QScreen* screen : QGuiApplication::screens()) {
            // The stored corner must lie on a screen that is present now. A window left at x =
            // 2500 on a second screen is not moved there when only one screen from 0 to 1919
            // remains.
            if (screen->availableGeometry().contains(stored)) {
                move(stored);
                resize(int(prefs->MachineSettingsSizeX), int(prefs->MachineSettingsSizeY));
                break;
            }
        }
    }
    // Decided here and not in the constructor, because the protocol is set only between the two.
    form->pbCalibrate->setVisible(protocol && protocol->SupportsAxisCalibration());
}

void MachineSettings::on_pbCalibrate_clicked()
{
    if (!protocol)
        return;
    // Taken from values, so edits not yet written are part of what the calibration dialog starts
    // from.
    const QMap<QString, int> axisMap = protocol->GetAxisMap(values);
    if (axisMap.isEmpty()) {
        qWarning("Error fetching axis map");
        return;
    }
    // Two axes naming one setting: the one whose name sorts last takes it.
    QMap<int, QString> axisOfId;
    for (auto it = axisMap.constBegin(); it != axisMap.constEnd(); ++it)
        axisOfId.insert(it.value(), it.key());
    QMap<QString, QString> axisDescriptions;
    for (const FirmwareSettingInfo& info : descriptions)
        if (info.Type != FirmwareSettingGroup && axisOfId.contains(info.Id))
            axisDescriptions.insert(axisOfId.value(info.Id), info.Name);
    CalibrateAxis dialog(values, axisMap, axisDescriptions, protocol, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The backup holds the values from before the calibration.
    QString reason;
    // Must run before the read, which replaces controllerValues with the newly calibrated
    // settings.
    const BackupResult backup = BackupSettings(&reason);
    on_pbRead_clicked();
    // Added after the read, because the read sets a status of its own that would overwrite the
    // note.
    if (backup == BackupResult::Failed)
        SetStatus(StatusText() + QStringLiteral(" (") + tr("the backup failed: %1").arg(reason) + QLatin1Char(')'));
}
