// The port combo of the laser panel: the ports, FTDI interfaces or raw USB
// devices that may carry the current device, the user's choice stored as the
// device's "CommPort", the menu that hides ports that never carry a laser, and
// the relay device's bridge re-scan.
#include "app/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "connections/connection.h"
#include "connections/libusbdevicelist.h"
#include "connections/serialportlist.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/bridgediscoverywizard.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

const QString kAutoPlaceholder = QStringLiteral("(Auto)");
const QString kChoosePlaceholder = QStringLiteral("(Choose)");
// Item role of a serial port item's device path, by which a stored path
// finds its port.
constexpr int kPortPathRole = Qt::UserRole + 1;
// Item role: true for a port built into the computer, which the window
// never picks on its own.
constexpr int kBuiltInPortRole = Qt::UserRole + 2;

// The file a port path leads to: a /dev/serial/by-id link and its ttyUSB
// node are the same port.
QString PortFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString full = path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/dev/") + path;
    const QString canonical = QFileInfo(full).canonicalFilePath();
    return canonical.isEmpty() ? full : canonical;
}

bool IsPortPath(const QString& text)
{
    return text.startsWith(QLatin1Char('/'));
}

// The index of the item that stands for the stored port: its data, or for a
// path the item whose device is the same file; -1 when none.
int FindPortItem(const QComboBox* combo, const QString& stored)
{
    const int exact = combo->findData(stored);
    if (exact >= 0 || !IsPortPath(stored))
        return exact;
    const QString file = PortFile(stored);
    for (int i = 0; i < combo->count(); ++i) {
        const QString path = combo->itemData(i, kPortPathRole).toString();
        if (!path.isEmpty() && PortFile(path) == file)
            return i;
    }
    return -1;
}

// "<2|7>" (list index and bus address) is shown as "PORT #:2".
QString UsbEntryText(const QString& entry)
{
    if (!entry.startsWith(QLatin1Char('<')) || !entry.contains(QLatin1Char('|')))
        return entry;
    return QStringLiteral("PORT #:%1").arg(entry.mid(1, entry.size() - 2).section(QLatin1Char('|'), 0, 0));
}

} // namespace

QAction* MainWindow::RunPopupMenu(QMenu& menu, const QPoint& globalPos)
{
    if (!popupMenuRunner)
        return menu.exec(globalPos);
    QAction* chosen = popupMenuRunner(menu, globalPos);
    if (chosen)
        chosen->trigger();
    return chosen;
}

void MainWindow::AddPortItem(const QString& text, const QString& data, const QString& remembered)
{
    QComboBox* combo = ui->cbSerialPort;
    combo->addItem(text, data);
    if (text == remembered) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(combo->count() - 1);
    }
}

// ---- typing a port ----------------------------------------------------------------------------

void MainWindow::SetUpPortTyping()
{
    // A port the list does not show (a by-id link, a node the enumeration
    // misses) can be typed: its path is taken when the user presses Enter or
    // leaves the box, and stored as the device's port like a chosen one.
    QComboBox* combo = ui->cbSerialPort;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setToolTip(tr("Choose the port to connect to here, or (Auto) to select automatically if supported.\n"
                         "You can also type the path of a port, such as /dev/ttyUSB0, and press Enter."));
    connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this] { TakeTypedPort(); });
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (!std::exchange(portJustChanged, false))
            ReconnectPortIfLost();
    });
}

void MainWindow::ReconnectPortIfLost()
{
    AppState* app = AppState::Current();
    if (portComboFilling || (app->protocol && app->protocol->IsConnected()))
        return;
    on_cbSerialPort_currentIndexChanged(ui->cbSerialPort->currentIndex());
}

void MainWindow::TakeTypedPort()
{
    QComboBox* combo = ui->cbSerialPort;
    const QString typed = combo->lineEdit()->text().trimmed();
    if (portComboFilling)
        return;
    if (typed == combo->itemText(combo->currentIndex())) {
        // Typed again (not merely left): a lost link is made anew.
        if (combo->lineEdit()->isModified())
            ReconnectPortIfLost();
        combo->lineEdit()->setModified(false);
        return;
    }
    int index = combo->findText(typed);
    if (index < 0)
        index = FindPortItem(combo, typed);
    if (index < 0 && !IsPortPath(typed) && !IsSerialPortName(typed)) {
        // Not a port: the box shows the chosen one again and says why.
        combo->lineEdit()->setText(combo->itemText(combo->currentIndex()));
        SetHighlitMessage(tr("\"%1\" is not a port: type a device path such as /dev/ttyUSB0").arg(typed), true);
        return;
    }
    if (index < 0) {
        combo->addItem(typed, typed);
        index = combo->count() - 1;
        combo->setItemData(index, IsPortPath(typed) ? typed : QStringLiteral("/dev/") + typed, kPortPathRole);
    }
    if (index == combo->currentIndex())
        on_cbSerialPort_currentIndexChanged(index);
    else
        combo->setCurrentIndex(index);
}

// ---- the list ------------------------------------------------------------------------------

void MainWindow::RefreshPortList()
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app->deviceProfile;
    Protocol* protocol = app->protocol.get();
    QComboBox* combo = ui->cbSerialPort;
    const QString remembered = combo->currentText();
    const int type = device ? device->ConnectionType : kConnNone;
    const bool findsPort = protocol && protocol->FindsPortAutomatically();
    const auto addPlaceholder = [&] {
        if (findsPort)
            AddPortItem(tr("(Auto)", "software can make an automatic selection"), kAutoPlaceholder, remembered);
        else
            AddPortItem(tr("(Choose)", "user needs to choose an option"), kChoosePlaceholder, remembered);
    };

    switch (type) {
    case kConnSerial: {
        portComboFilling = true;
        if (AppState::DebugLogging)
            qDebug() << "Enumerating ports:";
        QVector<quint32> ids;
        if (protocol)
            protocol->GetUsbIds(ids);
        combo->clear();
        addPlaceholder();
        QList<SerialPortEntry> ports = ListSerialPorts();
        // Ports that say which USB device they are come first.
        std::stable_partition(ports.begin(), ports.end(),
                              [](const SerialPortEntry& p) { return p.vendorId != 0 || p.productId != 0; });
        for (const SerialPortEntry& port : ports) {
            bool candidate = false;
            if (ids.isEmpty()) {
                candidate = SerialPortMatchesFilter(port, DeviceFilterPair());
            } else {
                for (quint32 id : ids) {
                    DeviceFilterPair pair;
                    pair.vendorId = quint16(id >> 16);
                    pair.productId = quint16(id & 0xFFFF);
                    candidate = candidate || SerialPortMatchesFilter(port, pair);
                }
            }
            if (AppState::DebugLogging) {
                qDebug().noquote() << "Port:" << port.name;
                qDebug().noquote() << "      Valid Candidate: " << candidate;
                qDebug().noquote() << "      PID:" << port.productId << "VID:" << port.vendorId;
                qDebug().noquote() << "      Manufacturer:" << port.manufacturer;
                qDebug().noquote() << "      Description:" << port.description;
                qDebug().noquote() << "      System Loc:" << port.systemLocation;
                qDebug().noquote() << "      Serial:" << QString();
                qDebug() << "";
            }
            if (!candidate)
                continue;
            // A USB port shows its stable name too: "ttyUSB0" alone says
            // nothing of which laser it is.
            const QString text =
                port.stableName.isEmpty() ? port.name : QStringLiteral("%1 (%2)").arg(port.name, port.stableName);
            AddPortItem(text, port.name, remembered);
            combo->setItemData(combo->count() - 1, port.systemLocation, kPortPathRole);
            combo->setItemData(combo->count() - 1, IsBuiltInSerialPort(port), kBuiltInPortRole);
        }
        // A stored port that is a path (a by-id link, a pseudo-terminal)
        // that no listed port leads to is offered as it is while it exists.
        QString stored;
        if (device->GetString(QStringLiteral("CommPort"), stored) && IsPortPath(stored) &&
            FindPortItem(combo, stored) < 0 && QFileInfo::exists(stored)) {
            AddPortItem(stored, stored, remembered);
            combo->setItemData(combo->count() - 1, stored, kPortPathRole);
        }
        portComboFilling = false;
        combo->show();
        break;
    }
    case kConnCDM: {
        portComboFilling = true;
        if (AppState::DebugLogging)
            qDebug() << "Enumerating ports:";
        combo->clear();
        addPlaceholder();
        for (const QString& serial : ListFtdiSerialNumbers())
            AddPortItem(serial, serial, remembered);
        portComboFilling = false;
        combo->show();
        break;
    }
    case kConnLibUSB: {
        portComboFilling = true;
        if (AppState::DebugLogging)
            qDebug() << "Enumerating LibUSB devices:";
        combo->clear();
        AddPortItem(tr("(Auto)", "software can make an automatic selection"), kAutoPlaceholder, remembered);
        if (protocol) {
            QVector<quint32> ids;
            protocol->GetUsbIds(ids);
            const std::vector<quint32> filter(ids.begin(), ids.end());
            QStringList entries;
            const bool listed =
                usbDeviceLister ? usbDeviceLister(filter, entries) : ListLibUsbDevices(filter, entries);
            if (listed) {
                for (const QString& entry : entries)
                    AddPortItem(UsbEntryText(entry), entry, remembered);
            }
        }
        portComboFilling = false;
        combo->show();
        break;
    }
    default:
        combo->hide();
        break;
    }
}

void MainWindow::ChoosePortAfterDeviceChange(DeviceProfile* device)
{
    AppState* app = AppState::Current();
    QComboBox* combo = ui->cbSerialPort;
    QString stored;
    int index = -1;
    if (device->GetString(QStringLiteral("CommPort"), stored))
        index = FindPortItem(combo, stored);
    if (index < 0)
        index = 0;
    const bool serial = device->ConnectionType == kConnSerial;
    if (serial) {
        // A protocol that cannot find its port itself gets the first listed
        // one, but never a port built into the computer: a laser hangs on a
        // USB port, and talking to whatever sits on ttyS0 helps nobody.
        Protocol* protocol = app->protocol.get();
        const bool findsPort = protocol && protocol->FindsPortAutomatically();
        for (int i = 1; !findsPort && index == 0 && i < combo->count(); ++i)
            if (!combo->itemData(i, kBuiltInPortRole).toBool())
                index = i;
    }
    portComboFilling = true;
    combo->setCurrentIndex(index);
    portComboFilling = false;
    if (serial || index != 0) {
        // This pick is the window's, not the user's: it connects but is not
        // stored as the device's port.
        portChosenByProgram = true;
        on_cbSerialPort_currentIndexChanged(index);
        portChosenByProgram = false;
    }
    combo->show();
}

// ---- the combo's slots -----------------------------------------------------------------------

void MainWindow::on_cbSerialPort_popupShown()
{
    AppState* app = AppState::Current();
    if (app->protocol) {
        RefreshPortList();
        return;
    }
    DeviceProfile* device = app->deviceProfile;
    if (!device)
        return;
    // Without a protocol the list asks a temporary one for its USB ids and
    // whether it finds its port itself.
    std::unique_ptr<Protocol> temporary = CreateProtocol(device->Name);
    if (!temporary) {
        RefreshPortList();
        return;
    }
    temporary->SetDeviceProfile(device);
    app->protocol = Owned<Protocol>(temporary.release(), [](Protocol* p) { delete p; });
    RefreshPortList();
    app->protocol.reset();
}

void MainWindow::on_cbSerialPort_currentIndexChanged(int)
{
    if (portComboFilling)
        return;
    portJustChanged = true;
    QTimer::singleShot(0, this, [this] { portJustChanged = false; });
    AppState* app = AppState::Current();
    if (const Connection* connection = app->connection.get()) {
        const int type = connection->GetTypeKey();
        if (type != kConnSerial && type != kConnCDM && type != kConnLibUSB)
            return;
    }
    const QString data = ui->cbSerialPort->currentData().toString();
    Preferences* prefs = app->preferences.get();
    bool isNumber = false;
    const int index = ui->cbDeviceList->currentData().toInt(&isNumber);
    if (!prefs || !isNumber || index < 0 || index >= int(prefs->DeviceList.size()))
        return;
    DeviceProfile* device = prefs->DeviceList[size_t(index)].get();
    DeleteProtocolAndConnection();
    // The placeholder is no port: the device is set up without a connection
    // and the panel asks for one, rather than opening "/dev/(Choose)".
    const bool placeholder = data == kChoosePlaceholder;
    const QString port = data == kAutoPlaceholder || placeholder ? QString() : data;
    ActivateDevice(device, port, !placeholder);
    portHandlerActivated = true;
    if (placeholder) {
        SetHighlitMessage(tr("Choose the port of the laser in the Laser window, or type its path."), true);
        return;
    }
    if (!app->protocol || portChosenByProgram)
        return;
    if (port.isEmpty())
        device->RemoveSetting(QStringLiteral("CommPort"));
    else
        device->SetString(QStringLiteral("CommPort"), port);
    // The user's choice survives a crash as well.
    StoreChangedSettings();
}

// ---- excluding ports ---------------------------------------------------------------------------

void MainWindow::on_cbSerialPort_customContextMenuRequested(const QPoint& pos)
{
    AppState* app = AppState::Current();
    const DeviceProfile* device = app->deviceProfile;
    Preferences* prefs = app->preferences.get();
    if (!device || device->ConnectionType != kConnSerial || !prefs)
        return;
    const QString data = ui->cbSerialPort->currentData().toString();
    const QStringList& excludes = prefs->SerialPortExcludes;
    const bool showing = SerialPortLists().showExcluded.load();
    QMenu menu(this);
    if (data != kChoosePlaceholder) {
        if (showing && excludes.contains(data))
            connect(menu.addAction(tr("Include %1").arg(data)), &QAction::triggered, this,
                    &MainWindow::on_SerialIncludePort);
        else if (!excludes.contains(data))
            connect(menu.addAction(tr("Exclude %1").arg(data)), &QAction::triggered, this,
                    &MainWindow::on_SerialExcludePort);
    }
    if (!excludes.isEmpty()) {
        if (showing)
            connect(menu.addAction(tr("Hide Excluded")), &QAction::triggered, this,
                    &MainWindow::on_SerialHideExcluded);
        else
            connect(menu.addAction(tr("Show Excluded")), &QAction::triggered, this,
                    &MainWindow::on_SerialShowExcluded);
    }
    if (menu.isEmpty())
        return;
    RunPopupMenu(menu, ui->cbSerialPort->mapToGlobal(pos));
}

void MainWindow::on_SerialExcludePort()
{
    Preferences* prefs = CurrentPreferences();
    const QString data = ui->cbSerialPort->currentData().toString();
    if (!prefs || prefs->SerialPortExcludes.contains(data))
        return;
    prefs->SerialPortExcludes.append(data);
    SerialPortLists().showExcluded.store(false);
    SerialPortLists().excludeFileChecked.store(false);
    on_cbDeviceList_currentIndexChanged(ui->cbDeviceList->currentIndex());
}

void MainWindow::on_SerialIncludePort()
{
    Preferences* prefs = CurrentPreferences();
    const QString data = ui->cbSerialPort->currentData().toString();
    if (!prefs || !prefs->SerialPortExcludes.contains(data))
        return;
    prefs->SerialPortExcludes.removeAll(data);
    SerialPortLists().showExcluded.store(false);
    SerialPortLists().excludeFileChecked.store(false);
    on_cbDeviceList_currentIndexChanged(ui->cbDeviceList->currentIndex());
}

void MainWindow::on_SerialShowExcluded()
{
    SerialPortLists().showExcluded.store(true);
    SerialPortLists().excludeFileChecked.store(false);
    on_cbDeviceList_currentIndexChanged(ui->cbDeviceList->currentIndex());
}

void MainWindow::on_SerialHideExcluded()
{
    SerialPortLists().showExcluded.store(false);
    SerialPortLists().excludeFileChecked.store(false);
    on_cbDeviceList_currentIndexChanged(ui->cbDeviceList->currentIndex());
}

void MainWindow::on_pbDevices_customContextMenuRequested(const QPoint&)
{
    // The ports are listed afresh, "PortExclude.txt" included.
    SerialPortLists().excludeFileChecked.store(false);
    on_cbDeviceList_currentIndexChanged(ui->cbDeviceList->currentIndex());
}

// The relay device's "Re-scan": finds the bridge again on the network, keeps
// the address it now has and reconnects through it.
void MainWindow::on_pbRescan_clicked()
{
    BridgeDiscoveryWizard wizard(this);
    wizard.SetRescanMode(true);
    if (RunModalDialog(&wizard) != QDialog::Accepted)
        return;
    DeviceProfile* device = AppState::Current()->deviceProfile;
    const QString address = wizard.FoundAddress();
    if (!device || address.isEmpty())
        return;
    device->Info = address;
    SerialPortLists().excludeFileChecked.store(false);
    on_cbDeviceList_currentIndexChanged(ui->cbDeviceList->currentIndex());
}
