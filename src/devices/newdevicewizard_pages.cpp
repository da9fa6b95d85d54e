// The new-device wizard's pages every family passes: device choice,
// connection, address, name and size, origin, the galvo import page's
// instructions and the summary.
#include "devices/newdevicewizard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QIcon>
#include <QListWidget>

#include <cmath>

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/protocoldescriptor.h"
#include "devicecore/protocolregistry.h"
#include "foundation/displayunits.h"
#include "ui_newdevicewizard.h"

namespace {

// Fills the pages from DeviceInfo as they are shown and takes the user's input back through the
// widget slots. Filling a list raises the same signals as a user's click, so the shared Updating
// flag makes the list slots return early during a refill, and code that runs under it must update
// the record itself. Name and size differ: their slots only decide whether Next is enabled, and
// validateCurrentPage stores the values. Each page sets the Next button when shown, since its
// state depends on the answers already given.
QPixmap Scaled32(const QPixmap& picture)
{
    if (picture.isNull())
        return picture;
    return picture.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// In the other modes ShowNamePage lists the model sizes in inches.
bool UsesMillimetres()
{
    const int mode = CurrentDisplayUnits().mode;
    return mode == 0 || mode == 1;
}

} // namespace

// ---- page 0: device choice ------------------------------------------------

void NewDeviceWizard::FillDeviceList()
{
    // Clearing a list with a selected row would otherwise reach the selection slot and empty
    // DeviceInfo.CatalogPath.
    Updating = true;
    ui->lwDevices->clear();
    ui->lwDevices->setDragDropMode(QAbstractItemView::NoDragDrop);
    Updating = false;

    // Seeds the name by which FillConnectionList finds the row to select. It stays empty for
    // kConnNone, which makes that page select the first connection offered.
    if (const ConnectionTypeInfo* conn = FindConnectionType(DeviceInfo.ConnectionType))
        ConnectionName = DeviceInfo.ConnectionType == kConnNone ? QString() : conn->displayName;

    QListWidgetItem* noMachine = nullptr;
    QListWidgetItem* custom = nullptr;
    QListWidgetItem* remembered = nullptr;
    QList<QListWidgetItem*> rows;
    for (ProtocolDescriptor* d = GetFirstProtocolDescriptor(); d; d = static_cast<ProtocolDescriptor*>(d->next)) {
        if (!d->ShowInWizard)
            continue;
        QString text = d->Name;
        if (d->Name == QLatin1String("SnapMaker"))
            text = tr("SnapMaker (Marlin)");
        else if (d->Name == QLatin1String("Custom GCode"))
            text = d->Name + tr(" (Experimental)");
        auto* row = new QListWidgetItem(text);
        // The plain protocol name is the key used for lookups and comparisons; the row's text may
        // differ from it.
        row->setData(Qt::UserRole, d->Name);
        if (!d->Description.isEmpty())
            row->setToolTip(QCoreApplication::translate("Protocol", d->Description.toUtf8().constData()));
        if (!d->IconPath.isEmpty())
            row->setIcon(QIcon(d->IconPath));
        if (d->Name == QLatin1String("No Machine"))
            noMachine = row;
        else if (d->Name == QLatin1String("Custom GCode"))
            custom = row;
        else
            rows << row;
        if (d->Name == DeviceInfo.Maker)
            remembered = row;
    }

    Updating = true;
    for (QListWidgetItem* row : rows)
        ui->lwDevices->addItem(row);
    // Sorting comes before the two special rows are inserted. Each of them goes in at 0, so "No
    // Machine" ends up first, "Custom GCode" second and the sorted types below.
    ui->lwDevices->sortItems(Qt::AscendingOrder);
    if (custom)
        ui->lwDevices->insertItem(0, custom);
    if (noMachine)
        ui->lwDevices->insertItem(0, noMachine);
    Updating = false;

    if (remembered) {
        // Done with Updating off on purpose: the selection slot has to run to set CatalogPath and
        // the tip text.
        remembered->setSelected(true);
        ui->lwDevices->scrollToItem(remembered, QAbstractItemView::PositionAtCenter);
    }
    SetNextEnabled(ui->lwDevices->selectedItems().size() == 1);
}

// Only CatalogPath follows the selection; the protocol and the preset origin wait for
// ApplyDeviceChoice on Next. With no row selected the path is emptied, so DeviceType finds no
// stale type.
void NewDeviceWizard::on_lwDevices_itemSelectionChanged()
{
    if (Updating)
        return;
    const QList<QListWidgetItem*> selected = ui->lwDevices->selectedItems();
    if (selected.size() == 1) {
        DeviceInfo.CatalogPath = selected.first()->data(Qt::UserRole).toString();
        ui->lblTip->setText(selected.first()->toolTip());
    } else {
        DeviceInfo.CatalogPath.clear();
        ui->lblTip->clear();
    }
    SetNextEnabled(selected.size() == 1);
}

// ---- page 2: connection ---------------------------------------------------

void NewDeviceWizard::FillConnectionList()
{
    const QString shown = tr("%1 device").arg(SelectedDeviceKey());
    ui->lblDeviceName->setText(shown);
    ui->lblDeviceName_2->setText(shown);

    Updating = true;
    ui->lw_Comms->clear();
    // The preset origin was applied when the device type was chosen: going
    // Back to this page keeps the origin the user picked since.
    const ProtocolDescriptor* type = DeviceType();
    const QPixmap picture = Scaled32(GetDevicePixmap());
    if (!picture.isNull()) {
        ui->lblIcon->setPixmap(picture);
        ui->lblIcon_2->setPixmap(picture);
        ui->lblIcon_3->setPixmap(picture);
    }
    bool anySelected = false;
    if (type) {
        for (int key : type->ConnectionTypes) {
            const ConnectionTypeInfo* conn = FindConnectionType(key);
            if (!conn)
                continue;
            auto* row = new QListWidgetItem(conn->displayName);
            row->setData(Qt::UserRole, key);
            if (!conn->iconPath.isEmpty())
                row->setIcon(QIcon(conn->iconPath));
            ui->lw_Comms->addItem(row);
            // With no remembered name the first row is selected, and anySelected keeps the later
            // ones out. With a remembered name only the matching row is selected; if this device
            // does not offer it, nothing is, and Next stays disabled until the user picks one.
            if ((ConnectionName.isEmpty() && !anySelected) || ConnectionName == conn->displayName) {
                row->setSelected(true);
                anySelected = true;
                // Stored here because the selection slot returns early while Updating is set.
                DeviceInfo.ConnectionType = key;
            }
        }
    }
    Updating = false;
    SetNextEnabled(ui->lw_Comms->selectedItems().size() == 1);
}

void NewDeviceWizard::on_lw_Comms_itemSelectionChanged()
{
    if (Updating)
        return;
    const QList<QListWidgetItem*> selected = ui->lw_Comms->selectedItems();
    if (selected.size() == 1) {
        DeviceInfo.ConnectionType = selected.first()->data(Qt::UserRole).toInt();
        const ConnectionTypeInfo* conn = FindConnectionType(DeviceInfo.ConnectionType);
        // The choice is remembered by display name, so it can be found again when the list is
        // rebuilt for another device type.
        ConnectionName = conn ? conn->displayName : QString();
    } else {
        ConnectionName.clear();
    }
    SetNextEnabled(selected.size() == 1);
}

// ---- page 3: network address ----------------------------------------------

void NewDeviceWizard::ShowAddressPage()
{
    const QPixmap picture = GetDevicePixmap();
    if (!picture.isNull()) {
        ui->lblIcon_2->setPixmap(Scaled32(picture));
        ui->lblDeviceName_2->setText(ShownDeviceName());
    }
    if (FindConnectionType(DeviceInfo.ConnectionType) && IsNetworkConnectionType(DeviceInfo.ConnectionType)) {
        ui->tbAddress->setText(DeviceInfo.Info);
        // Needed in addition to on_tbAddress_textChanged: QLineEdit sends no textChanged when the
        // new text equals the old, for instance on coming back to this page.
        SetNextEnabled(IsValidAddress(ui->tbAddress->text()));
    }
}

void NewDeviceWizard::on_tbAddress_textChanged(const QString& text)
{
    // Only a whole IPv4 address lets the user go on: the mask alone lets
    // "999.999.999.999" and "192.168..1" through.
    SetNextEnabled(IsValidAddress(text));
    // Stored on every change, even while the address is incomplete; the disabled Next button is
    // what holds an unfinished one back.
    DeviceInfo.Info = NormalizeAddress(text);
}

// ---- page 4: galvo configuration import -----------------------------------

void NewDeviceWizard::ShowImportPage()
{
    // Builds one paragraph and list for either program. The steps are escaped because they contain
    // quotes and come from translations; the program name is inserted as it is, so it must not
    // contain markup.
    const auto instructions = [](const QString& program, const QStringList& steps) {
        QString html = QStringLiteral("<p>") + tr("To configure settings manually, skip the import and click next.") +
                       QStringLiteral("</p><p>") +
                       tr("To Import existing %1 configuration follow these steps: ").arg(program) +
                       QStringLiteral("</p><ul>");
        for (const QString& step : steps)
            html += QStringLiteral("<li>") + step.toHtmlEscaped() + QStringLiteral("</li>");
        return html + QStringLiteral("</ul>");
    };
    if (DeviceInfo.ProtocolName == QLatin1String("JCZFiber")) {
        ui->pbImportConfig->setText(tr("Import EZCad Config"));
        ui->textEZCadSummary->setHtml(instructions(
            QStringLiteral("EZCad"), {tr("Click the \"Import\" button below"), tr("Navigate to EZCad application directory"),
                                      tr("Open \"plug\" directory"), tr("Select the correct markcfg file"),
                                      tr("It is typically markcfg7")}));
    } else if (DeviceInfo.ProtocolName == QLatin1String("BSLFiber")) {
        ui->pbImportConfig->setText(tr("Import SEACad Config"));
        ui->textEZCadSummary->setHtml(instructions(
            QStringLiteral("SEACad"),
            {tr("Click the \"Import\" button below"), tr("Navigate to SEACad application directory"),
             tr("Open \"config\" directory if there is one"), tr("Select the correct cfg file"),
             tr("It is typically BslCAD.cfg or LmcPar.cfg")}));
    } else {
        ui->pbImportConfig->setText(QString());
        ui->textEZCadSummary->clear();
    }
    // The import itself is newdevicewizard_import.cpp; the page can always
    // be skipped.
    ui->pbImportConfig->setEnabled(true);
    SetNextEnabled(true);
}

// ---- page 5: name and size ------------------------------------------------

void NewDeviceWizard::ShowNamePage()
{
    const ProtocolDescriptor* type = DeviceType();
    if (!type)
        return;
    // A new device is named after its type until the user names it: what
    // was typed survives Back and Next, also to another device type.
    if (!IsPreset) {
        // Example: type A proposes "A"; after Back and a change to type B the name still equals
        // ProposedName and becomes "B". A typed "Shop" equals neither and stays.
        if (DeviceInfo.DisplayName.isEmpty() || DeviceInfo.DisplayName == ProposedName)
            DeviceInfo.DisplayName = ShownDeviceName();
        ProposedName = ShownDeviceName();
    }
    ui->leDevName->setText(DeviceInfo.DisplayName);
    ui->pg_NumericArea->setEnabled(!type->FixedWorkArea);
    const DisplayUnits& units = CurrentDisplayUnits();
    // Both ways of entering the size show display units, so the boxes get
    // the decimals of the unit in both (whole inches would round 300 mm).
    SetupDistanceSpinBox(ui->sbSizeX, 0, 15000, 10, 0);
    SetupDistanceSpinBox(ui->sbSizeY, 0, 15000, 10, 0);
    ui->lblXUnit->setText(units.distanceLabel);
    ui->lblYUnit->setText(units.distanceLabel);
    if (type->Models.isEmpty()) {
        ui->stackedWidget->setCurrentWidget(ui->pg_NumericArea);
        // A default fills in only a size of 0, so a size from a profile or from an earlier visit
        // is kept.
        if (type->DefaultWidth != 0 && DeviceInfo.Width == 0)
            DeviceInfo.Width = type->DefaultWidth;
        if (type->DefaultHeight != 0 && DeviceInfo.Height == 0)
            DeviceInfo.Height = type->DefaultHeight;
        // A fixed work area shows the type's own size whatever the record holds; the record takes
        // it over when Next reads the boxes.
        if (type->DefaultWidth != 0 && type->DefaultHeight != 0 && type->FixedWorkArea) {
            ui->sbSizeX->setValue(double(type->DefaultWidth) * double(units.distanceFactor));
            ui->sbSizeY->setValue(double(type->DefaultHeight) * double(units.distanceFactor));
            ui->pg_NumericArea->setEnabled(false);
        } else {
            ui->sbSizeX->setValue(double(DeviceInfo.Width) * double(units.distanceFactor));
            ui->sbSizeY->setValue(double(DeviceInfo.Height) * double(units.distanceFactor));
        }
    } else {
        ui->stackedWidget->setCurrentWidget(ui->pg_SelectArea);
        ui->lwSizes->clear();
        for (const DeviceModelSize& model : type->Models) {
            const int w = int(model.Width);
            const int h = int(model.Height);
            QString text;
            if (UsesMillimetres())
                text = QStringLiteral("%1 : %2 x %3 mm").arg(model.Name).arg(w).arg(h);
            else
                text = QStringLiteral("%1 : %2 x %3 in")
                           .arg(model.Name)
                           .arg(double(model.Width) / 25.4, 0, 'f', 2)
                           .arg(double(model.Height) / 25.4, 0, 'f', 2);
            auto* row = new QListWidgetItem(text);
            // Packs whole millimetres into one number, width in the upper 16 bits and height in
            // the lower: 600 x 300 gives 600 * 65536 + 300 = 39321900. The mask keeps the height
            // out of the width's half. Fractions are lost here, while the inch text is made from
            // the unrounded size, 23.62 x 11.81.
            row->setData(Qt::UserRole, int((unsigned(w) << 16) | (unsigned(h) & 0xffffu)));
            ui->lwSizes->addItem(row);
        }
    }
    SetNextEnabled(IsNamePageComplete());
}

// Needs a name, and either two sizes above 0 or a selected model row.
bool NewDeviceWizard::IsNamePageComplete() const
{
    if (ui->leDevName->text().isEmpty())
        return false;
    return (ui->sbSizeX->value() > 0 && ui->sbSizeY->value() > 0) || !ui->lwSizes->selectedItems().isEmpty();
}

void NewDeviceWizard::on_leDevName_textChanged(const QString&)
{
    SetNextEnabled(IsNamePageComplete());
}

void NewDeviceWizard::on_sbSizeX_valueChanged(double)
{
    SetNextEnabled(IsNamePageComplete());
}

void NewDeviceWizard::on_sbSizeY_valueChanged(double)
{
    SetNextEnabled(IsNamePageComplete());
}

void NewDeviceWizard::on_lwSizes_itemSelectionChanged()
{
    const QList<QListWidgetItem*> selected = ui->lwSizes->selectedItems();
    if (!selected.isEmpty()) {
        // Reverses the packing in ShowNamePage: 39321900 >> 16 is 600 and the lower 16 bits are
        // 300. The height is read as a signed 16-bit number, so it has to stay at or below 32767.
        // The factor turns both into display units, which validateCurrentPage turns back.
        const unsigned data = unsigned(selected.first()->data(Qt::UserRole).toInt());
        const double factor = CurrentDisplayUnits().distanceFactor;
        ui->sbSizeX->setValue(double(data >> 16) * factor);
        ui->sbSizeY->setValue(double(qint16(data & 0xffffu)) * factor);
    }
    SetNextEnabled(IsNamePageComplete());
}

// ---- page 6: origin -------------------------------------------------------

void NewDeviceWizard::ShowOriginPage()
{
    const ProtocolDescriptor* type = DeviceType();
    if (!type)
        return;
    // A preset origin that may not be edited was already put into the record by ApplyDeviceChoice,
    // so the buttons only show it.
    const bool fixed = type->OriginPreset && !type->OriginEditable;
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->pbRL), static_cast<QAbstractButton*>(ui->pbRR),
                               static_cast<QAbstractButton*>(ui->pbFL), static_cast<QAbstractButton*>(ui->pbFR)})
        b->setEnabled(!fixed);
    Updating = true;
    // MirrorX stands for an origin on the right and MirrorY for one at the rear; with neither it
    // is front left. The button slots and the summary use the same mapping.
    if (!DeviceInfo.MirrorX && !DeviceInfo.MirrorY)
        ui->pbFL->setChecked(true);
    else if (!DeviceInfo.MirrorX && DeviceInfo.MirrorY)
        ui->pbRL->setChecked(true);
    else if (DeviceInfo.MirrorX && !DeviceInfo.MirrorY)
        ui->pbFR->setChecked(true);
    else
        ui->pbRR->setChecked(true);
    Updating = false;
    // Where homing is not optional, the type's default replaces the value in the record, because
    // the hidden box gives the user no say.
    if (!type->HomeOnStartupOptional) {
        ui->cbAutoHome->setChecked(type->DefaultHomeOnStartup);
        DeviceInfo.HomeOnStartup = type->DefaultHomeOnStartup;
        ui->cbAutoHome->hide();
    }
    Updating = true;
    ui->cbAutoHome->setChecked(DeviceInfo.HomeOnStartup);
    Updating = false;
    SetNextEnabled(true);
}

// The corner slots listen to clicked, which setChecked does not send, so showing the page does not
// write to the record. Each slot sets both flags, since the previous corner may have differed in
// either.
void NewDeviceWizard::on_pbRL_clicked(bool)
{
    if (Updating)
        return;
    DeviceInfo.MirrorX = false;
    DeviceInfo.MirrorY = true;
}

void NewDeviceWizard::on_pbRR_clicked(bool)
{
    if (Updating)
        return;
    DeviceInfo.MirrorX = true;
    DeviceInfo.MirrorY = true;
}

void NewDeviceWizard::on_pbFL_clicked(bool)
{
    if (Updating)
        return;
    DeviceInfo.MirrorX = false;
    DeviceInfo.MirrorY = false;
}

void NewDeviceWizard::on_pbFR_clicked(bool)
{
    if (Updating)
        return;
    DeviceInfo.MirrorX = true;
    DeviceInfo.MirrorY = false;
}

void NewDeviceWizard::on_cbAutoHome_clicked(bool checked)
{
    if (Updating)
        return;
    // Written at once, so the choice survives Back, which does not validate the page.
    DeviceInfo.HomeOnStartup = checked;
}

// ---- page 8: summary ------------------------------------------------------

void NewDeviceWizard::ShowSummaryPage()
{
    ui->lblIcon_3->setPixmap(Scaled32(GetDevicePixmap()));
    ui->lblDeviceName_3->setText(ShownDeviceName());
    if (const ConnectionTypeInfo* conn = FindConnectionType(DeviceInfo.ConnectionType)) {
        ui->lblConnName_3->setText(conn->displayName);
        if (!conn->iconPath.isEmpty())
            ui->lblConnIcon_3->setPixmap(Scaled32(QPixmap(conn->iconPath)));
    } else {
        // Setting a text on a QLabel also removes its picture, so the icon of an earlier
        // connection does not stay beside an empty name.
        ui->lblConnName_3->setText(QString());
        ui->lblConnIcon_3->setText(QString());
    }
    ui->lblGivenName->setText(DeviceInfo.DisplayName);
    const DisplayUnits& units = CurrentDisplayUnits();
    // Rounded to whole display units for reading only: with a factor of 1/25.4, 300 mm is 11.81
    // and shows as 12, while the record keeps 300.
    const QString size = QStringLiteral("%1%2 x %3%4")
                             .arg(std::round(double(DeviceInfo.Width) * double(units.distanceFactor)), 0, 'f', 0)
                             .arg(units.distanceLabel)
                             .arg(std::round(double(DeviceInfo.Height) * double(units.distanceFactor)), 0, 'f', 0)
                             .arg(units.distanceLabel);
    // The three strings go in through one arg call, so text already inserted is not searched for
    // further place markers.
    ui->lblSummary->setText(tr("%1, origin at %2 %3")
                                .arg(size, DeviceInfo.MirrorY ? tr("rear") : tr("front"),
                                     DeviceInfo.MirrorX ? tr("right") : tr("left")));
    ui->lblSummary2->setText(DeviceInfo.Info);
}
