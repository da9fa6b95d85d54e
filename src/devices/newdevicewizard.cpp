// The new-device wizard: members, page order, leaving a page, Finish and the
// built profile. The pages themselves are in newdevicewizard_pages.cpp and
// newdevicewizard_flavor.cpp.
#include "devices/newdevicewizard.h"

#include <QAbstractButton>
#include <QHostAddress>
#include <QIcon>
#include <QListWidget>
#include <QShowEvent>
#include <QStringList>

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceguid.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "services/preferences.h"
#include "ui_newdevicewizard.h"

// Routes the user through the pages and keeps the answers in one shared record, DeviceInfo, which
// BuildProfile turns into a profile at the end. A page change reaches
// on_NewDeviceWizard_currentIdChanged, which fills the new page from the record; Next runs
// validateCurrentPage, which commits the page, and then nextId, which picks the page to follow.
// The caller sets IsNewDevice and IsDuplicate, and calls SetProfile for an existing device, before
// the wizard is shown, because showEvent notes the starting device and acceptance compares the
// final choice with it.
NewDeviceWizard::NewDeviceWizard(QWidget* parent)
    : QWizard(parent), ui(std::make_unique<Ui::NewDeviceWizard>())
{
    // setupUi connects the on_object_signal slots by name, so renaming a widget or a slot cuts the
    // connection without a compile error.
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/res/icons/kestrelux-square-256.png")));
    // ShowFlavorPage looks connections up in this list, while the page routing asks
    // IsNetworkConnectionType; a further network type has to be known to both.
    NetworkConnectionTypes = {kConnTCP, kConnUDP, kConnHTTP, kConnRelay};
    SetNextEnabled(false);
}

NewDeviceWizard::~NewDeviceWizard() = default;

// IsPreset stops ShowNamePage from proposing the type's name over the one the profile brings.
void NewDeviceWizard::SetProfile(DeviceProfile profile)
{
    IsPreset = true;
    NewDeviceInfo::FromProfile(Catalog, &profile, DeviceInfo);
    FindCatalogPathByName(Catalog, DeviceInfo);
}

// `out` is reset first, so nothing it held before the call survives into the built profile.
void NewDeviceWizard::BuildProfile(DeviceProfile& out) const
{
    out = DeviceProfile();
    const NewDeviceInfo record = DeviceInfo;
    NewDeviceInfo::ToProfile(Catalog, record, &out, true);
}

// Sets the button directly instead of going through QWizardPage::isComplete, so the page code has
// to call this when a page is shown and again when its input changes.
void NewDeviceWizard::SetNextEnabled(bool enabled)
{
    if (QAbstractButton* next = button(QWizard::NextButton))
        next->setEnabled(enabled);
}

// Looks the type up by CatalogPath, which follows the list selection at once, not by ProtocolName,
// which changes only on Next. The result can be null, and callers test for it.
const ProtocolDescriptor* NewDeviceWizard::DeviceType() const
{
    return FindCatalogEntryProtocol(Catalog, DeviceInfo.CatalogPath, QString());
}

QString NewDeviceWizard::ShownDeviceName() const
{
    return DeviceInfo.CatalogPath;
}

QPixmap NewDeviceWizard::GetDevicePixmap() const
{
    const ProtocolDescriptor* type = DeviceType();
    if (!type || type->IconPath.isEmpty())
        return QPixmap();
    return QPixmap(type->IconPath);
}

// Tests ProtocolName, which ApplyDeviceChoice sets when the first page is left. Before that it can
// still name the previous choice, so nextId compares the selected key itself on the first page.
bool NewDeviceWizard::IsGalvoType() const
{
    return DeviceInfo.ProtocolName == QLatin1String("JCZFiber") ||
           DeviceInfo.ProtocolName == QLatin1String("BSLFiber");
}

bool NewDeviceWizard::HasNetworkConnection() const
{
    return FindConnectionType(DeviceInfo.ConnectionType) && IsNetworkConnectionType(DeviceInfo.ConnectionType);
}

// Returns the protocol name stored with the row, not its text, which may be translated or carry a
// suffix. No selection, or more than one row, gives an empty key.
QString NewDeviceWizard::SelectedDeviceKey() const
{
    const QList<QListWidgetItem*> selected = ui->lwDevices->selectedItems();
    if (selected.size() != 1)
        return QString();
    return selected.first()->data(Qt::UserRole).toString();
}

// QWizard also calls this while a page is still being filled in, to decide which buttons to show.
// It must therefore change nothing, and on the first page it works from the selected key because
// DeviceInfo is not updated yet.
int NewDeviceWizard::nextId() const
{
    const int c = currentId();
    switch (c) {
    case ChooseDevicePage: {
        const QString key = SelectedDeviceKey();
        // Any real page id will do here, since validateCurrentPage refuses to leave without a key;
        // -1 would make this the final page and offer Finish.
        if (key.isEmpty())
            return ChooseSubDevicePage;
        DeviceCatalogEntry maker;
        if (GetDeviceCatalogEntry(Catalog, key, maker) && !maker.Models.isEmpty())
            return ChooseSubDevicePage;
        const ProtocolDescriptor* type = FindCatalogEntryProtocol(Catalog, key, QString());
        // Exactly one connection type leaves nothing to ask, and ApplyDeviceChoice stores it.
        // None, several or an unknown type lead to the connection page.
        if (!type || type->ConnectionTypes.size() != 1)
            return ChooseCommPage;
        const int connection = type->ConnectionTypes.first();
        if (FindConnectionType(connection) && IsNetworkConnectionType(connection))
            return NetworkAddressPage;
        const bool galvo = key == QLatin1String("JCZFiber") || key == QLatin1String("BSLFiber");
        // A duplicate skips the import page, where an import would replace the settings it was
        // copied with.
        if (galvo && !IsDuplicate)
            return ConfigImportPage;
        return DeviceNamePage;
    }
    case ChooseSubDevicePage:
        return ChooseCommPage;
    case ChooseCommPage:
        if (IsGalvoType() && !IsDuplicate)
            return ConfigImportPage;
        if (FindConnectionType(DeviceInfo.ConnectionType) && !HasNetworkConnection())
            return DeviceNamePage;
        return NetworkAddressPage;
    case NetworkAddressPage:
        if (IsGalvoType() && !IsDuplicate)
            return ConfigImportPage;
        return DeviceNamePage;
    case DeviceNamePage:
        return IsGalvoType() ? SummaryPage : OriginPage;
    case OriginPage:
        return SelectedDeviceKey() == QLatin1String("Custom GCode") ? FlavorPage : SummaryPage;
    case SummaryPage:
        return -1;
    default:
        // Two pages simply go on to the next id: ConfigImportPage (4) to DeviceNamePage (5), and
        // FlavorPage (7) to SummaryPage (8).
        return c + 1;
    }
}

bool NewDeviceWizard::validateCurrentPage()
{
    switch (currentId()) {
    case ChooseDevicePage: {
        const QString key = SelectedDeviceKey();
        if (key.isEmpty())
            return false;
        return ApplyDeviceChoice(key);
    }
    case DeviceNamePage: {
        // The boxes show display units; the record holds millimetres.
        const double factor = CurrentDisplayUnits().distanceFactor;
        // Undoes the multiplication made when the boxes were filled: with a factor of 0.1, 30 in
        // the box is stored as 300 mm. A size picked from the model list arrives here too, because
        // its slot writes it into these boxes.
        DeviceInfo.Width = float(ui->sbSizeX->value() / factor);
        DeviceInfo.Height = float(ui->sbSizeY->value() / factor);
        DeviceInfo.DisplayName = ui->leDevName->text();
        return true;
    }
    case FlavorPage:
        StoreFlavorSettings();
        return true;
    default:
        return true;
    }
}

// The name is read before the base call, since QWizard's own cleanup can reset registered fields
// to their initial values.
void NewDeviceWizard::cleanupPage(int id)
{
    if (id == DeviceNamePage)
        DeviceInfo.DisplayName = ui->leDevName->text();
    QWizard::cleanupPage(id);
}

bool NewDeviceWizard::ApplyDeviceChoice(const QString& key)
{
    bool modelFound = false;
    LookupCatalogPath(Catalog, key, MakerEntry, modelFound);
    const ProtocolDescriptor* type = FindCatalogEntryProtocol(Catalog, key, QString());
    // Must use the same test as nextId, which skips the connection page in this case and so leaves
    // no other place to set the type.
    if (type && type->ConnectionTypes.size() == 1)
        DeviceInfo.ConnectionType = type->ConnectionTypes.first();
    // A new device starts from its type's preset origin here, where every
    // road passes: a type with one connection type never shows the
    // connection page, and a fixed origin could not be set right later.
    // Only when the choice changed: Back to the first page and Next with
    // the same device keeps the origin picked since.
    if (type && IsNewDevice && type->OriginPreset && key != PresetAppliedFor) {
        DeviceInfo.MirrorX = type->DefaultMirrorX;
        DeviceInfo.MirrorY = type->DefaultMirrorY;
        PresetAppliedFor = key;
    }
    DeviceInfo.ProtocolName = key;
    DeviceInfo.CatalogPath = key;
    // SplitPath takes no argument, so the new path has to be in the record before the call.
    DeviceInfo.SplitPath();
    return true;
}

void NewDeviceWizard::showEvent(QShowEvent* event)
{
    QWizard::showEvent(event);
    const QSize hint = sizeHint();
    resize(qMax(hint.width(), 640), qMax(hint.height(), 480));
    // Reference for on_NewDeviceWizard_accepted: if the choice still equals this key at the end,
    // the device keeps its identifier.
    InitialDeviceKey = DeviceInfo.CatalogPath;
    if (currentId() == ChooseDevicePage) {
        const QList<QListWidgetItem*> selected = ui->lwDevices->selectedItems();
        if (!selected.isEmpty()) {
            selected.first()->setSelected(true);
            // The list was filled before the resize above, which can change its height, so the row
            // is centred once more.
            ui->lwDevices->scrollToItem(selected.first(), QAbstractItemView::PositionAtCenter);
        }
        SetNextEnabled(!selected.isEmpty());
    }
}

// Runs on every page change, Back as well as Next, so the page functions called here must refill
// from the record without losing earlier answers.
void NewDeviceWizard::on_NewDeviceWizard_currentIdChanged(int id)
{
    switch (id) {
    case ChooseDevicePage:
        FillDeviceList();
        break;
    case ChooseSubDevicePage:
        // The catalogue is empty, so no maker has models to list.
        ui->lwSubDevices->clear();
        SetNextEnabled(false);
        break;
    case ChooseCommPage:
        FillConnectionList();
        break;
    case NetworkAddressPage:
        ShowAddressPage();
        break;
    case ConfigImportPage:
        ShowImportPage();
        break;
    case DeviceNamePage:
        ShowNamePage();
        break;
    case OriginPage:
        ShowOriginPage();
        break;
    case FlavorPage:
        ShowFlavorPage();
        break;
    case SummaryPage:
        ShowSummaryPage();
        break;
    default:
        break;
    }
}

void NewDeviceWizard::on_lwDevices_doubleClicked(const QModelIndex&)
{
    // click() does nothing on a disabled button, so a double click cannot get past an incomplete
    // page.
    if (QAbstractButton* next = button(QWizard::NextButton))
        next->click();
}

void NewDeviceWizard::on_lwSubDevices_itemSelectionChanged()
{
    if (Updating)
        return;
    const QList<QListWidgetItem*> selected = ui->lwSubDevices->selectedItems();
    DeviceInfo.CatalogPath = selected.size() == 1 ? selected.first()->data(Qt::UserRole).toString() : QString();
    SetNextEnabled(selected.size() == 1);
}

void NewDeviceWizard::on_lwSubDevices_doubleClicked(const QModelIndex&)
{
    if (QAbstractButton* next = button(QWizard::NextButton))
        next->click();
}

void NewDeviceWizard::on_lw_Comms_doubleClicked(const QModelIndex&)
{
    if (QAbstractButton* next = button(QWizard::NextButton))
        next->click();
}

void NewDeviceWizard::on_NewDeviceWizard_accepted()
{
    // A new device, or an edit that changed the device choice, is another
    // device: it gets an identifier of its own.
    if (DeviceInfo.CatalogPath != InitialDeviceKey) {
        const AppState* app = AppState::Current();
        // Without an application state or its preferences, a plain generated identifier is used.
        DeviceInfo.Guid = app && app->preferences ? app->preferences->MakeUniqueDeviceGUID() : MakeDeviceGuid();
    }
}

QString NewDeviceWizard::NormalizeAddress(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('.'));
    QString result;
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        while (part.size() > 1 && part.startsWith(QLatin1Char('0')))
            part.remove(0, 1);
        result += part;
        if (i < 3)
            result += QLatin1Char('.');
    }
    return result;
}

bool NewDeviceWizard::IsValidAddress(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (part.isEmpty() || part.size() > 3 || !ok || value < 0 || value > 255)
            return false;
    }
    QHostAddress address;
    // The normalized text is tested, so leading zeros do not decide the result.
    return address.setAddress(NormalizeAddress(text)) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// The start id counts when the wizard starts or restarts, so call this before showing it. A null
// wizard or an id without a page changes nothing.
void SetWizardStartPage(QWizard* wizard, int pageId)
{
    if (wizard && wizard->page(pageId))
        wizard->setStartId(pageId);
}
