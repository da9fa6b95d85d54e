// Device activation: choosing a device makes it current with a new protocol
// and connection, and the window's device-dependent parts follow it. The
// protocol goes before the connection it writes to, so that its streaming
// thread stops first.
#include "app/mainwindow.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

#include "canvas/editwindow.h"
#include "camera/cameracontrolwidget.h"
#include "connections/connection.h"
#include "connections/connectionfactories.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/qdevicecombobox.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "layers/devicelayers.h"
#include "machine/core_machinecontrol.h"
#include "machine/movelaserwidget.h"
#include "libraries/cutlibrarywidget.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

// From configuring a connection to starting the protocol on it.
constexpr int kProtocolStartDelayMs = 50;

} // namespace

// ---- teardown -------------------------------------------------------------------------

void MainWindow::DeleteProtocolAndConnection()
{
    AppState* app = AppState::Current();
    // A protocol that has not started yet never will.
    if (protocolStartTimer)
        protocolStartTimer->stop();
    protocolToStart = nullptr;
    if (messageLabel)
        messageLabel->clear();
    if (galvoTriggerTimerId) {
        killTimer(galvoTriggerTimerId);
        galvoTriggerTimerId = 0;
    }
    // The old machine must not go on firing or jogging once nothing can
    // stop it any more, and the next one must not inherit the Fire button.
    if (machineControl) {
        machineControl->StopHeldJogs();
        if (!machineControl->StopTestFire() && messageLabel && !closing)
            ShowStatusText(tr("The laser could not be switched off before the machine was let go"));
    }
    if (moveDock)
        moveDock->SetFireChecked(false);
    app->protocol.reset();
    rotaryStateRead = false;
    app->connection.reset();
    // An alignment belongs to the machine it was measured on.
    if (ui && !closing)
        on_actionReset_Print_Cut_triggered();
}

// ---- the device combo -------------------------------------------------------------------

void MainWindow::on_cbDeviceList_currentIndexChanged(int)
{
    if (deviceComboFilling)
        return;
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    SetSidePanelsVisible(true);
    // While the change lasts, a device library that fails to load is
    // reported once, however often the device is activated.
    if (cutLibraryDock)
        cutLibraryDock->SetReportOnce();
    struct ChangeEnd {
        CutLibraryWidget* dock;
        ~ChangeEnd()
        {
            if (dock)
                dock->EndReportOnce();
        }
    } changeEnd{cutLibraryDock};

    DeleteProtocolAndConnection();
    SaveDeviceCutSettings(false);
    // A window not on screen shows no panel: that says nothing of the
    // panels the device should get back.
    if (isVisible())
        SaveDockVisibility(app->dockRegistry);
    // The old device may already be gone from the list (a list replaced
    // underneath the chooser): nothing the change event runs may reach it.
    app->deviceProfile = nullptr;
    SendLaserEvent(LaserEventId::DeviceChanged);
    portHandlerActivated = false;

    const QVariant data = ui->cbDeviceList->currentData();
    bool isNumber = false;
    const int index = data.isValid() ? data.toInt(&isNumber) : -1;
    DeviceProfile* device = nullptr;
    if (isNumber && prefs && index >= 0 && index < int(prefs->DeviceList.size()))
        device = prefs->DeviceList[size_t(index)].get();
    if (!device) {
        // No device: the old one's name leaves the title all the same.
        UpdateWindowTitle(true);
        return;
    }

    app->deviceProfile = device;
    ActivateDevice(device, QString(), false);
    // The device's own camera, once its protocol exists ("None" closes it).
    if (cameraDock)
        cameraDock->SelectCameraById(device->LastCamera);
    // The title shows the new device even when the document's modified
    // state did not change.
    UpdateWindowTitle(true);
    RefreshPortList();
    if (device->ConnectionType == kConnSerial || device->ConnectionType == kConnCDM)
        ChoosePortAfterDeviceChange(device);
    // Exactly one connection per change: the port handler connected already
    // when it ran for the chosen port.
    if (!portHandlerActivated)
        ActivateDevice(device, QString(), true);
    if (cameraDock && !device->LastCamera.isEmpty() && app->deviceProfile == device)
        cameraDock->SelectCameraById(device->LastCamera);
}

void MainWindow::RefreshDeviceList()
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    deviceComboFilling = true;
    // The chooser fills itself: display names, the list index as item data;
    // selected is the device just imported, else the current one, else the
    // default, else the last.
    const DeviceProfile* imported = nullptr;
    if (prefs && !importedDeviceName.isEmpty()) {
        for (const auto& d : prefs->DeviceList) {
            if (d->DisplayName == importedDeviceName) {
                imported = d.get();
                break;
            }
        }
    }
    ui->cbDeviceList->RefreshDevices(imported);
    deviceComboFilling = false;
    on_cbDeviceList_currentIndexChanged(ui->cbDeviceList->currentIndex());

    if (importedDeviceName.isEmpty())
        return;
    // The names come from an imported file: shown as text, never as markup.
    QString text = tr("<p>The provided device profile has been imported as \"%1\" and is now activated.</p>")
                       .arg(importedDeviceName.toHtmlEscaped());
    if (!importedDevicePreviousName.isEmpty()) {
        text += tr("<p>Note: A counter has been appended to your device name because \"%1\" already exists. </p>")
                    .arg(importedDevicePreviousName.toHtmlEscaped());
        importedDevicePreviousName.clear();
        importedDeviceName.clear();
        MessageBoxInformation(tr("Device Profile Imported"), text);
    } else {
        importedDeviceName.clear();
        MessageBoxTick(tr("Device Profile Imported"), text);
    }
}

void MainWindow::NoteDeviceImport(const QString& name, const QString& previousName)
{
    importedDeviceName = name;
    importedDevicePreviousName = previousName;
}

// ---- activation -----------------------------------------------------------------------------

void MainWindow::ActivateDevice(DeviceProfile* device, const QString& port, bool connect)
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    DeleteProtocolAndConnection();
    ui->pbRescan->hide();
    if (!device) {
        UpdateCutOriginCombo();
        ClearDeviceControls();
        return;
    }

    RestoreDockVisibility(app->dockRegistry);
    const bool simple = prefs && prefs->SimpleMode;

    std::unique_ptr<Protocol> protocol = CreateProtocol(device->Name);
    if (protocol) {
        protocol->SetMsgCallback(this);
        protocol->SetDeviceProfile(device);
        device->ConsoleDevice = protocol->IsTextProtocol();
        device->GalvoDevice = protocol->IsGalvo();
        rotaryStateRead = false;
    }
    std::unique_ptr<Connection> connection = CreateConnection(device->ConnectionType, device->ConsoleDevice);
    if (!protocol || !connection) {
        // The window keeps the controls of the previous state.
        if (AppState::DebugLogging)
            qDebug().noquote() << "No protocol or connection for the device" << device->Name;
        return;
    }
    Connection* link = connection.get();
    Protocol* machine = protocol.get();
    // The protocol goes before the connection it uses (see AppState).
    app->connection = Owned<Connection>(connection.release(), [](Connection* c) { delete c; });
    app->protocol = Owned<Protocol>(protocol.release(), [](Protocol* p) { delete p; });

    const bool hasSize = device->Width > 0 && device->Height > 0;
    if (hasSize) {
        app->workArea.SetAltSize(Point2(device->Width, device->Height));
        app->workArea.SetSize(Point2(device->Width, device->Height));
    }
    if (prefs) {
        prefs->MirrorX = device->MirrorX;
        prefs->MirrorY = device->MirrorY;
        const int units = prefs->GetUnits();
        if (units != CurrentDisplayUnits().mode) {
            SetDisplayUnits(units);
            UpdateUnitLabels();
        }
    }
    SetupDeviceControls(device);
    ConfigureDeviceConnection(device, machine, link, port);

    if (connect) {
        machine->ConfigureConnection(link);
        // The protocol starts a moment after its connection was opened (the
        // port settles); a timer waits, not the window's thread, so the
        // window goes on painting and taking input meanwhile.
        protocolToStart = machine;
        if (!protocolStartTimer) {
            protocolStartTimer = new QTimer(this);
            protocolStartTimer->setSingleShot(true);
            protocolStartTimer->setTimerType(Qt::PreciseTimer);
            protocolStartTimer->setInterval(kProtocolStartDelayMs);
            QObject::connect(protocolStartTimer, &QTimer::timeout, this, &MainWindow::StartActivatedProtocol);
        }
        protocolStartTimer->start();
    }
    SetupConnectedControls();

    UpdateCutListForDevice();
    if (hasSize)
        ui->ewEdit->ZoomToRect(QPointF(0, 0), QPointF(device->Width, device->Height));
    // The device's own cut library, once the window has been shown (the
    // activation the constructor runs loads none); a device without one
    // leaves no library current. Unsaved library changes are offered for
    // saving first either way.
    if (cutLibraryDock)
        cutLibraryDock->RefreshLibraryChoice();
    if (cutLibraryDock && !firstShow) {
        QString error;
        if (device->LastDevLibraryPath.isEmpty())
            cutLibraryDock->UnloadLibrary(false);
        else if (!cutLibraryDock->LoadLibrary(device->LastDevLibraryPath, &error))
            qWarning().noquote() << "The library failed to load" << error;
    }
    UpdateDeviceDependentUI(simple);

    if (Document* doc = app->document.get()) {
        if (doc->CountShapes() > 0) {
            if (prefs) {
                prefs->SetAlignH(doc->optimizeSettings.GetAlignH());
                prefs->SetAlignV(doc->optimizeSettings.GetAlignV());
            }
        } else if (prefs) {
            doc->optimizeSettings.LoadFrom(*prefs);
        }
        UpdateCutOriginCombo();
    }
    UpdateEnabledModes();
    SendLaserEvent(LaserEventId::Redraw);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void MainWindow::StartActivatedProtocol()
{
    AppState* app = AppState::Current();
    Protocol* machine = protocolToStart;
    protocolToStart = nullptr;
    // A device change in between deleted the protocol and stopped the timer;
    // this compares with the current one all the same.
    if (!machine || !app || app->protocol.get() != machine)
        return;
    if (machine->Start()) {
        ReadRotaryState(true);
        rotaryStateRead = true;
    }
    // What the start loaded (a controller's model, its second laser, its
    // settings), found or not, decides the controls the activation showed
    // before it.
    const Preferences* prefs = app->preferences.get();
    SetupConnectedControls();
    UpdateDeviceDependentUI(prefs && prefs->SimpleMode);
    UpdateEnabledModes();
    SendLaserEvent(LaserEventId::Redraw);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void MainWindow::ConfigureDeviceConnection(DeviceProfile* device, Protocol* protocol, Connection* connection,
                                           const QString& port)
{
    switch (device->ConnectionType) {
    case kConnUDP: {
        quint16 local = 0;
        quint16 remote = 0;
        protocol->GetUdpPorts(local, remote);
        connection->SetPorts(local, remote);
        connection->SetHostAddress(device->Info, remote);
        break;
    }
    case kConnTCP: {
        quint16 tcpPort = 0;
        if (protocol->GetTCPPort(tcpPort)) {
            connection->SetPorts(tcpPort, tcpPort);
            connection->SetHostAddress(device->Info);
        } else {
            qWarning() << "Protocol::GetTCPPort() failed - TCP connection unsupported by this protocol object";
        }
        break;
    }
    case kConnRelay:
        connection->SetPorts(5005, 5005);
        connection->SetHostAddress(device->Info);
        ui->pbRescan->show();
        break;
    case kConnHTTP:
        connection->SetHostAddress(device->Info);
        break;
    case kConnSerial:
    case kConnCDM:
        // A serial port the user named is opened by its path, listed or not.
        if (!port.isEmpty())
            connection->SetDeviceFilter(port);
        break;
    case kConnLibUSB:
        if (!port.isEmpty())
            connection->SetDeviceSelection(port);
        break;
    default:
        break;
    }
}

// ---- what a connected device changes ------------------------------------------------------

void MainWindow::ReadRotaryState(bool applyMirror)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    bool rotary = false;
    bool mirror = false;
    if (protocol && protocol->SupportsRotarySetup()) {
        protocol->IsRotaryEnabled(rotary);
        if (app->deviceProfile)
            app->deviceProfile->GetBool(QStringLiteral("mirrorRotaryOutput"), mirror);
        if (rotary)
            DisableConflictingModes(0);
        const Preferences* prefs = app->preferences.get();
        if (prefs && prefs->ShowRotaryOnMain && !prefs->SimpleMode) {
            settingRotaryBox = true;
            ui->cbRotaryEnabled->setChecked(rotary);
            settingRotaryBox = false;
        }
    }
    // Switching the mirror off keeps a print-and-cut alignment in force
    // (rotary on has switched that off above).
    if (applyMirror)
        SetMirrorOutput(mirror && rotary);
}
