// The device list dialog: loading the copies, the rows and their summary,
// create, edit, duplicate, remove, order, default, icons and OK.
#include "devices/devicesdialog.h"

#include <QAction>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/newdevicewizard.h"
#include "devices/useritem.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/picturecheck.h"
#include "foundation/readatmost.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"
#include "controller/protocol.h"
#include "platform/desktopservices.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "services/usabledevices.h"
#include "ui_devicesdialog.h"

namespace {

// Lets the user manage a list of device profiles through copies that only OK writes back.
// LoadFromPreferences fills `devices` with copies, and RebuildRows turns them into list rows that
// hold raw pointers into it. Buttons, menu actions and wizards change the copies, then refresh one
// row or all of them, and the selection handler updates buttons and summary. `defaultDevice` also
// points into `devices`, so whatever drops a copy must reset it and get rid of the row. On OK the
// copies move into the preferences, after the running protocol has been pointed away from the old
// profiles.
constexpr int kMinIconSide = 128;
constexpr int kMaxIconSide = 1024;
// The largest icon file read: a 1024 x 1024 picture stored without
// compression, with room for its headers.
constexpr qint64 kMaxIconFileBytes = 8ll * 1024 * 1024 + 65536;

// Null when there is no AppState or it has no preferences, so callers check the result. The
// pointer is borrowed: the AppState keeps ownership.
Preferences* StoredPreferences()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.get() : nullptr;
}

} // namespace

DevicesDialog::DevicesDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DevicesDialog>())
{
    // setupUi creates the widgets and connects slots named after an object and its signal, so it
    // has to run before anything below touches `ui`. The five context-menu actions belong to no
    // form object and are connected by hand.
    ui->setupUi(this);
    fileFilter = tr("Device Profile (*.%1)").arg(QStringLiteral("kxdev"));
    actDuplicate = new QAction(tr("Duplicate"), this);
    actSetIcon = new QAction(tr("Set Icon"), this);
    actRemoveIcon = new QAction(tr("Remove Icon"), this);
    actOrderByName = new QAction(tr("Order by Name"), this);
    actOrderByType = new QAction(tr("Order by Type"), this);
    connect(actDuplicate, &QAction::triggered, this, &DevicesDialog::on_duplicate);
    connect(actSetIcon, &QAction::triggered, this, &DevicesDialog::on_setIcon);
    connect(actRemoveIcon, &QAction::triggered, this, &DevicesDialog::on_removeIcon);
    connect(actOrderByName, &QAction::triggered, this, &DevicesDialog::on_orderByName);
    connect(actOrderByType, &QAction::triggered, this, &DevicesDialog::on_orderByType);
    ui->pbAuto->setText(tr("Find My Laser"));
    // Until the window hands over its preference import.
    MarkPending(ui->pbImportPrefs);
    LoadFromPreferences();
    connect(ui->lvDevices->model(), &QAbstractItemModel::rowsMoved, this, &DevicesDialog::on_lvDevices_rowsMoved);
}

DevicesDialog::~DevicesDialog() = default;

void DevicesDialog::SetImportPreferences(std::function<void()> import)
{
    importPreferences = std::move(import);
    // Undoes the pending mark set by the constructor. Passing an empty function disables the
    // button again and brings the pending tooltip back.
    ui->pbImportPrefs->setEnabled(bool(importPreferences));
    ui->pbImportPrefs->setToolTip(importPreferences ? QString() : PendingFeatureToolTip());
}

void DevicesDialog::SetWizardRunner(WizardRunner runner)
{
    wizardRunner = std::move(runner);
}

bool DevicesDialog::RunWizard(NewDeviceWizard& wizard)
{
    // Without an injected runner the wizard runs modally, and this call returns only when it
    // closes. A false result means the caller must leave the list as it was.
    if (wizardRunner)
        return wizardRunner(wizard);
    return wizard.exec() == QDialog::Accepted;
}

void DevicesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An empty list has nothing to act on: the default button starts with
    // the focus, and the next two Tabs reach "Find My Laser", a third "Create Manually".
    if (ui->lvDevices->count() == 0)
        ui->buttonBox->button(QDialogButtonBox::Ok)->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, &DevicesDialog::slot_firstTimer);
}

void DevicesDialog::slot_firstTimer() {}

void DevicesDialog::keyPressEvent(QKeyEvent* event)
{
    // F1 is used up here; every other key goes on to QDialog, which handles Escape and Enter.
    // Without stored preferences the site comes from a default-constructed Preferences.
    if (event->key() == Qt::Key_F1) {
        const Preferences* prefs = StoredPreferences();
        const QString site = prefs ? prefs->DocumentationSite : Preferences().DocumentationSite;
        const QUrl page = DocumentationPage(site, DocumentationPath());
        if (!OpenUrl(page))
            MessageBoxWarning(tr("Help"), tr("Unable to open the web browser for %1").arg(page.toString()),
                              false, false, this);
        return;
    }
    QDialog::keyPressEvent(event);
}

void DevicesDialog::LoadFromPreferences()
{
    // Icons are as tall as the two text lines of a row: a line spacing of 16 pixels gives 32 x 32
    // icons.
    const int side = 2 * QFontMetrics(ui->lvDevices->font()).lineSpacing();
    ui->lvDevices->setIconSize(QSize(side, side));
    // The old copies are destroyed here while the rows still point at them, so nothing before
    // RebuildRows may follow a row's device. The default pointer is reset for the same reason.
    devices.clear();
    defaultDevice = nullptr;
    if (const Preferences* prefs = StoredPreferences()) {
        for (const auto& d : prefs->DeviceList) {
            if (d)
                devices.push_back(std::make_unique<DeviceProfile>(*d));
        }
        if (prefs->DefaultDevice >= 0 && prefs->DefaultDevice < int(devices.size()))
            defaultDevice = devices[size_t(prefs->DefaultDevice)].get();
    }
    // The labels are cleared before RebuildRows, because its last step may write the empty-list
    // hint into lblSummary; clearing afterwards would wipe the hint.
    ui->lblSummary->clear();
    ui->lblSummary2->clear();
    RebuildRows();
    for (QPushButton* b : {ui->pbEdit, ui->pbMakeDefault, ui->pbRemove, ui->pbExport})
        b->setEnabled(false);
    // Worked out again on every load, so the button disappears once an import has brought in a
    // usable device.
    ui->pbImportPrefs->setVisible(CountUsableDevices() == 0);
}

void DevicesDialog::RebuildRows()
{
    // Clearing deletes the row items but not the devices, which `devices` owns. The selection is
    // lost, so callers that need the selected device must fetch it beforehand.
    ui->lvDevices->clear();
    for (const auto& d : devices)
        UpdateRow(d.get(), d.get() == defaultDevice, nullptr);
    ui->lvDevices->clearSelection();
    // An empty list takes no focus, which keeps it out of the Tab order that showEvent relies on.
    ui->lvDevices->setFocusPolicy(ui->lvDevices->count() == 0 ? Qt::NoFocus : Qt::StrongFocus);
    // Called directly so that buttons, summary and hint match the new rows even if no selection
    // signal was sent.
    on_lvDevices_itemSelectionChanged();
}

// Fills a row with the device's icon and two lines of text; a null `row` means a new one is
// appended. The default device's name gets a leading star, as in "*Shop".
void DevicesDialog::UpdateRow(DeviceProfile* device, bool isDefault, UserItem* row)
{
    // A device with an unknown protocol or connection type gets no row but stays in `devices`. Row
    // numbers and vector indexes can therefore differ, which is why the code goes from a row to
    // its device through UserItem::Device().
    const ProtocolDescriptor* type = FindProtocolByName(device->Name);
    if (!FindConnectionType(device->ConnectionType) || !type)
        return;
    if (!row) {
        const QSignalBlocker block(ui->lvDevices->model());
        row = new UserItem(device);
        ui->lvDevices->addItem(row);
    }
    row->setIcon(QIcon(QPixmap::fromImage(device->GetIcon())));
    row->SetLines(isDefault ? QStringLiteral("*") + device->DisplayName : device->DisplayName,
                  QStringLiteral("%1 | %2").arg(type->Name, type->GetKindName()));
}

// Last step for each device added through a wizard or discovery. Takes ownership, applies the
// protocol's defaults, appends the device and gives it a row; it does not become the default
// device.
void DevicesDialog::AddNewDevice(std::unique_ptr<DeviceProfile> device)
{
    if (const ProtocolDescriptor* type = FindProtocolByName(device->Name)) {
        // Where the protocol leaves no choice, its own default replaces whatever the wizard or
        // discovery put in the profile.
        if (!type->HomeOnStartupOptional)
            device->HomeOnStartup = type->DefaultHomeOnStartup;
        if (!type->EnableZOptional)
            device->SetBool(QStringLiteral("EnableZ"), type->DefaultEnableZ);
        // The finish position is treated as a pair, with X deciding: if X is present, Y is left
        // alone too.
        if (!device->Settings.contains(QStringLiteral("UserFinishX"))) {
            device->SetFloat(QStringLiteral("UserFinishX"), type->DefaultFinishX);
            device->SetFloat(QStringLiteral("UserFinishY"), type->DefaultFinishY);
        }
    }
    // The raw pointer is taken before the move, since `device` is empty afterwards. It stays valid
    // when the vector grows, because only the owning pointers are relocated.
    DeviceProfile* added = device.get();
    devices.push_back(std::move(device));
    UpdateRow(added, false, nullptr);
    // Adding a row does not select it, so this call is what removes the empty-list hint after the
    // first device.
    on_lvDevices_itemSelectionChanged();
}

DeviceProfile* DevicesDialog::FirstSelectedDevice() const
{
    const QList<QListWidgetItem*> selected = ui->lvDevices->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // Yields null for an item that is not a UserItem, so callers treat it like an empty selection.
    auto* row = dynamic_cast<UserItem*>(selected.first());
    return row ? row->Device() : nullptr;
}

// For actions that make sense for one device only; with two or more rows selected it returns null,
// whereas FirstSelectedDevice picks the first.
DeviceProfile* DevicesDialog::SingleSelectedDevice() const
{
    return ui->lvDevices->selectedItems().size() == 1 ? FirstSelectedDevice() : nullptr;
}

void DevicesDialog::on_lvDevices_itemSelectionChanged()
{
    DeviceProfile* d = FirstSelectedDevice();
    if (!d) {
        for (QPushButton* b : {ui->pbEdit, ui->pbMakeDefault, ui->pbRemove, ui->pbExport})
            b->setEnabled(false);
        // An empty list says how it gets its first laser.
        const QString hint = EmptyListHint();
        // The hint depends on the number of rows, not of devices: a list holding only devices of
        // unknown type shows it as well.
        if (ui->lvDevices->count() == 0) {
            ui->lblSummary->setWordWrap(true);
            ui->lblSummary->setText(hint);
            ui->lblSummary2->clear();
        } else if (ui->lblSummary->text() == hint) {
            // Only the hint is cleared, recognised by comparing the text, once the list has rows
            // but none is selected.
            ui->lblSummary->clear();
        }
        return;
    }
    for (QPushButton* b : {ui->pbEdit, ui->pbMakeDefault, ui->pbRemove, ui->pbExport})
        b->setEnabled(true);
    QString first = d->Name;
    if (const ConnectionTypeInfo* conn = FindConnectionType(d->ConnectionType)) {
        first += QStringLiteral(" - ") + conn->displayName;
        // For a network connection `Info` carries the address, as AddBridgeDevice fills it, so it
        // is shown after the connection's name.
        if (IsNetworkConnectionType(d->ConnectionType))
            first += QStringLiteral(" : ") + d->Info;
    }
    ui->lblSummary->setText(first);
    // The casts cut off fractions: 431.8 by 300 reads "431mm x 300mm". MirrorY chooses rear or
    // front and MirrorX right or left, so both false gives "front left".
    QString second = QStringLiteral("%1mm x %2mm, origin at ").arg(int(d->Width)).arg(int(d->Height));
    second += d->MirrorY ? QStringLiteral("rear ") : QStringLiteral("front ");
    second += d->MirrorX ? QStringLiteral("right") : QStringLiteral("left");
    const ProtocolDescriptor* type = FindProtocolByName(d->Name);
    // Homing is mentioned only where it is a choice, or where the protocol is unknown; otherwise
    // AddNewDevice has already forced the protocol's default.
    if (!type || type->HomeOnStartupOptional)
        second += d->HomeOnStartup ? QStringLiteral(", home on startup") : QStringLiteral(", auto-home disabled");
    ui->lblSummary2->setText(second);
}

QString DevicesDialog::EmptyListHint()
{
    return tr("No laser is set up yet. Click \"Create Manually\" to choose your laser's type and enter its "
              "work area and connection, or \"Import Preferences\" to take the devices of an earlier "
              "installation.");
}

void DevicesDialog::on_pbAddNew_clicked()
{
    NewDeviceWizard wizard(this);
    if (!RunWizard(wizard))
        return;
    // The profile is built only after the wizard was accepted, so cancelling leaves no half-made
    // device in the list.
    auto device = std::make_unique<DeviceProfile>();
    wizard.BuildProfile(*device);
    AddNewDevice(std::move(device));
}

// Edits in place: the wizard is loaded from the profile, and the profile changes only when
// BuildProfile writes back after acceptance. The object keeps its address, so its row and
// `defaultDevice` still point to it.
void DevicesDialog::on_pbEdit_clicked()
{
    DeviceProfile* d = FirstSelectedDevice();
    if (!d)
        return;
    NewDeviceWizard wizard(this);
    wizard.SetProfile(*d);
    wizard.IsNewDevice = false;
    if (!RunWizard(wizard))
        return;
    wizard.BuildProfile(*d);
    for (int i = 0; i < ui->lvDevices->count(); ++i) {
        auto* row = dynamic_cast<UserItem*>(ui->lvDevices->item(i));
        // Passing the existing row refreshes it without a rebuild, which keeps the selection for
        // the summary update below.
        if (row && row->Device() == d)
            UpdateRow(d, d == defaultDevice, row);
    }
    on_lvDevices_itemSelectionChanged();
}

void DevicesDialog::on_lvDevices_doubleClicked(const QModelIndex&)
{
    // The clicked index is ignored; the edit goes to the first selected device.
    on_pbEdit_clicked();
}

void DevicesDialog::on_pbMakeDefault_clicked()
{
    DeviceProfile* d = FirstSelectedDevice();
    if (!d)
        return;
    defaultDevice = d;
    // All rows are rebuilt because two can change: the old default loses its star and the new one
    // gains it.
    RebuildRows();
}

void DevicesDialog::on_pbRemove_clicked()
{
    DeviceProfile* d = FirstSelectedDevice();
    if (!d)
        return;
    if (d == defaultDevice)
        defaultDevice = nullptr;
    // The row goes first: deleting it takes it out of the list and may run the selection handler,
    // which must not meet a row whose device is gone.
    delete ui->lvDevices->selectedItems().first();
    // The search finds an entry because rows are made only from devices in this vector; erasing it
    // destroys the profile and leaves `d` dangling.
    devices.erase(std::find_if(devices.begin(), devices.end(), [d](const auto& p) { return p.get() == d; }));
    on_lvDevices_itemSelectionChanged();
}

// Copies the device by writing it to JSON and reading it back, so the duplicate holds what the
// stored list would carry over. The result goes through the wizard and is added only on
// acceptance.
void DevicesDialog::on_duplicate()
{
    const DeviceProfile* d = SingleSelectedDevice();
    Preferences* prefs = StoredPreferences();
    if (!d || !prefs)
        return;
    Preferences::DeviceProfileList one;
    one.push_back(std::make_unique<DeviceProfile>(*d));
    QJsonObject json;
    json.insert(QStringLiteral("DeviceList"), Preferences::WriteDeviceList(one));
    Preferences::DeviceProfileList back = prefs->ReadDeviceList(json.value(QStringLiteral("DeviceList")));
    // If the reader does not return exactly one device there is nothing to duplicate, and the
    // action ends without a message.
    if (back.size() != 1)
        return;
    std::unique_ptr<DeviceProfile> duplicate = std::move(back.front());
    duplicate->DisplayName += tr(" (Duplicate)", "adj: A is a *duplicate* of B");
    // The duplicate needs a GUID of its own, because on_DevicesDialog_accepted finds the running
    // device's copy by GUID and would otherwise have two candidates.
    duplicate->GUID = prefs->MakeUniqueDeviceGUID();
    NewDeviceWizard wizard(this);
    wizard.SetProfile(*duplicate);
    wizard.IsNewDevice = false;
    wizard.IsDuplicate = true;
    if (!RunWizard(wizard))
        return;
    wizard.BuildProfile(*duplicate);
    AddNewDevice(std::move(duplicate));
}

QList<QAction*> DevicesDialog::ContextMenuActions() const
{
    QList<QAction*> entries;
    const DeviceProfile* d = SingleSelectedDevice();
    if (!d)
        return entries;
    entries << actDuplicate << actSetIcon;
    QString icon;
    if (d->GetString(QStringLiteral("DeviceIcon"), icon) && !icon.isEmpty())
        entries << actRemoveIcon;
    // Ordering needs at least two rows. The null entry stands for a separator, so whoever walks
    // the result must test each pointer.
    if (ui->lvDevices->count() > 1)
        entries << nullptr << actOrderByName << actOrderByType;
    return entries;
}

void DevicesDialog::on_lvDevices_customContextMenuRequested(const QPoint& pos)
{
    const QList<QAction*> entries = ContextMenuActions();
    if (entries.isEmpty())
        return;
    // The menu lives on the stack, but the actions are children of the dialog and outlive it for
    // the next request.
    QMenu menu(this);
    for (QAction* a : entries) {
        if (a)
            menu.addAction(a);
        else
            menu.addSeparator();
    }
    menu.exec(ui->lvDevices->viewport()->mapToGlobal(pos));
}

// Loads a picture, checks its size before decoding, pads it to a square and stores it in the
// profile as base64 PNG text. Each failure shows a message and leaves the device's icon as it was.
void DevicesDialog::on_setIcon()
{
    DeviceProfile* d = SingleSelectedDevice();
    if (!d)
        return;
    Preferences* prefs = StoredPreferences();
    QString folder = prefs ? prefs->LastImportPath : QString();
    if (folder.isEmpty())
        folder = GetDocumentsFolder();
    const QStringList chosen =
        ShowFileDialog(this, tr("Load Icon"), {tr("PNG Files (*.png)")}, folder, FileDialogOpenOne);
    if (chosen.isEmpty())
        return;
    const QString title = tr("Load Icon");
    // The size comes from the file's header, so a picture that claims to be
    // huge is refused before anything is decoded; a picture whose structure
    // is unsound reaches no reader.
    QFile file(chosen.first());
    // One byte more than the limit of 8454144 is requested, so a larger file yields 8454145 bytes
    // and fails the size test below instead of passing as a cut-off file.
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? ReadAtMost(file, kMaxIconFileBytes + 1) : QByteArray();
    const PictureCheck::Result facts = PictureCheck::Inspect(bytes);
    const bool sound = bytes.size() <= kMaxIconFileBytes && !facts.Refused();
    // The buffer works directly on `bytes`, and the reader on the buffer, so both must stay alive
    // and unchanged until the picture is read.
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The size the structure declares is checked first, sound or not.
    const QSize size = sound ? reader.size() : facts.size;
    if (!size.isValid()) {
        MessageBoxCritical(title, tr("Failure loading icon file!"), false, false, this);
        return;
    }
    // The minimum is the width's: a wide picture is squared below, so a
    // 200 x 100 picture becomes a 200 x 200 icon, while 127 x 500 is refused.
    if (size.width() < kMinIconSide) {
        MessageBoxCritical(title, tr("Icon size must be at least %1x%1 pixels.").arg(kMinIconSide), false, false, this);
        return;
    }
    // Unlike the minimum, the maximum applies to both sides, because the longer one becomes the
    // side of the square. A side of exactly 1024 is accepted, 1025 is not.
    if (size.width() > kMaxIconSide || size.height() > kMaxIconSide) {
        MessageBoxCritical(title, tr("Icon size must be smaller than %1x%1 pixels.").arg(kMaxIconSide), false, false,
                           this);
        return;
    }
    QImage picture = sound ? reader.read() : QImage();
    // The decoded size must equal the one checked above; otherwise the limits would have been
    // applied to a different picture.
    if (picture.isNull() || picture.size() != size) {
        MessageBoxCritical(title, tr("Failure loading icon file!"), false, false, this);
        return;
    }
    if (picture.width() != picture.height()) {
        // Pads the short side evenly with transparent pixels: 200 x 100 gives a side of 200 and is
        // drawn at x 0, y 50.
        const int side = qMax(picture.width(), picture.height());
        QImage square(side, side, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        // Source mode copies the pixels with their alpha instead of blending them into the
        // background.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
        // Painting has to end before the image is assigned and saved.
        painter.end();
        picture = square;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        MessageBoxCritical(title, tr("Failure loading icon file!"), false, false, this);
        return;
    }
    // What is stored is the squared picture encoded anew, not the bytes of the chosen file.
    d->SetString(QStringLiteral("DeviceIcon"), QString::fromLatin1(png.toBase64()));
    // The folder goes straight into the preferences, so it is remembered even if the dialog is
    // cancelled.
    if (prefs)
        prefs->LastImportPath = QFileInfo(chosen.first()).absolutePath();
    RebuildRows();
}

void DevicesDialog::on_removeIcon()
{
    DeviceProfile* d = SingleSelectedDevice();
    if (!d)
        return;
    // The key is removed rather than emptied, and ContextMenuActions then stops offering "Remove
    // Icon".
    d->RemoveSetting(QStringLiteral("DeviceIcon"));
    RebuildRows();
}

// Reorders the owning pointers, not the profiles, so `defaultDevice` stays valid. Devices without
// a row are sorted as well.
void DevicesDialog::SortBy(const std::function<QString(const DeviceProfile&)>& key)
{
    // A stable sort keeps equal keys in their earlier order: ordering by name and then by type
    // leaves names sorted within each type. Capitals come before small letters, so "Zebra"
    // precedes "alpha".
    std::stable_sort(devices.begin(), devices.end(), [&key](const auto& a, const auto& b) {
        // UTF-16 code units, letter case counting.
        return QString::compare(key(*a), key(*b), Qt::CaseSensitive) < 0;
    });
    RebuildRows();
}

void DevicesDialog::on_orderByName()
{
    SortBy([](const DeviceProfile& d) { return d.DisplayName; });
}

void DevicesDialog::on_orderByType()
{
    SortBy([](const DeviceProfile& d) { return d.Name; });
}

// Brings `devices` into the order of the rows after a drag. With A, B, C where B has no row,
// dragging C above A makes the rows C, A; the slots are then filled with C, then B in its old
// place, then A.
void DevicesDialog::on_lvDevices_rowsMoved()
{
    // The rows give the new order of the devices that have one; a device
    // without a row (type or transport unknown here) keeps its place in the
    // list, so a drag never loses it.
    std::vector<DeviceProfile*> rowOrder;
    for (int i = 0; i < ui->lvDevices->count(); ++i) {
        if (auto* row = dynamic_cast<UserItem*>(ui->lvDevices->item(i)))
            rowOrder.push_back(row->Device());
    }
    std::vector<std::unique_ptr<DeviceProfile>> old = std::move(devices);
    devices.clear();
    // Worked out before anything is moved, because a moved entry in `old` becomes null and could
    // no longer be matched to a row.
    std::vector<bool> hasRow(old.size(), false);
    for (size_t i = 0; i < old.size(); ++i)
        hasRow[i] = std::find(rowOrder.begin(), rowOrder.end(), old[i].get()) != rowOrder.end();
    size_t next = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        if (!hasRow[i]) {
            devices.push_back(std::move(old[i]));
            continue;
        }
        // `next` stays within rowOrder because there is one row for each device flagged in hasRow.
        DeviceProfile* wanted = rowOrder[next++];
        for (auto& p : old) {
            if (p && p.get() == wanted) {
                devices.push_back(std::move(p));
                break;
            }
        }
    }
}

void DevicesDialog::on_pbImportPrefs_clicked()
{
    if (!importPreferences)
        return;
    importPreferences();
    // Reading again replaces all copies, so changes in the dialog that were not yet accepted are
    // dropped.
    LoadFromPreferences();
}

void DevicesDialog::on_DevicesDialog_accepted()
{
    AppState* app = AppState::Current();
    Preferences* prefs = StoredPreferences();
    if (!app || !prefs)
        return;
    // The running protocol reads its device until the window re-selects
    // one after 1019; the stored profiles go now, so it moves to the copy of
    // the same device first, or to none.
    if (app->protocol) {
        DeviceProfile* same = nullptr;
        const DeviceProfile* current = app->protocol->GetDeviceProfile();
        if (current) {
            for (const auto& d : devices) {
                // An empty GUID matches nothing, so two devices without one are not mistaken for
                // each other.
                if (!current->GUID.isEmpty() && d->GUID == current->GUID) {
                    same = d.get();
                    break;
                }
            }
        }
        app->protocol->SetDeviceProfile(same);
    }
    // Destroys the stored profiles. It has to follow the protocol's switch above, and
    // app->deviceProfile is reset with it so that it does not keep naming one of them.
    prefs->ClearDeviceList();
    app->deviceProfile = nullptr;
    // Without a default among the handed-over devices the stored index would
    // name another device; none is stored instead.
    int defaultIndex = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
        // The comparison must come before the move, which leaves devices[i] null. Moving keeps the
        // profile's address, so the pointer given to the protocol remains valid.
        if (devices[i].get() == defaultDevice)
            defaultIndex = int(i);
        prefs->DeviceList.push_back(std::move(devices[i]));
    }
    devices.clear();
    defaultDevice = nullptr;
    prefs->DefaultDevice = defaultIndex;
    // Both events are sent last, when list and default index are complete, so that a handler
    // reading the preferences finds the new state.
    SendLaserEvent(LaserEventId::DeviceChanged);
    SendLaserEvent(LaserEventId::DeviceListChanged);
}
