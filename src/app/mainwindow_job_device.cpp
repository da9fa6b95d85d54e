// The current device's protocol and connection: made when a device becomes
// current, torn down before the next one (protocol first, so that its
// streaming thread stops before the connection it writes to goes).
#include "app/mainwindow.h"

#include <QDebug>
#include <QLabel>
#include <QThread>

#include "connections/connection.h"
#include "connections/connection_serial.h"
#include "connections/connectionfactories.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/appstate.h"
#include "gcode/protocol.h"
#include "services/preferences.h"

void MainWindow::DeleteProtocolAndConnection()
{
    AppState* app = AppState::Current();
    if (messageLabel)
        messageLabel->clear();
    if (galvoTriggerTimerId) {
        killTimer(galvoTriggerTimerId);
        galvoTriggerTimerId = 0;
    }
    app->protocol.reset();
    rotaryStateRead = false;
    app->connection.reset();
}

void MainWindow::ActivateDevice(DeviceProfile* device, const QString& port, bool connect)
{
    AppState* app = AppState::Current();
    DeleteProtocolAndConnection();
    if (!device)
        return;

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
        if (AppState::DebugLogging)
            qDebug().noquote() << "No protocol or connection for the device" << device->Name;
        return;
    }

    if (device->Width > 0 && device->Height > 0)
        app->workArea.SetSize(Point2(device->Width, device->Height));
    if (Preferences* prefs = app->preferences.get()) {
        prefs->MirrorX = device->MirrorX;
        prefs->MirrorY = device->MirrorY;
    }
    // A serial port the user named is opened by its path, listed or not.
    if (device->ConnectionType == kConnSerial && !port.isEmpty()) {
        if (auto* serial = dynamic_cast<Connection_Serial*>(connection.get()))
            serial->SetDeviceFilter(port);
    }

    Connection* link = connection.get();
    Protocol* machine = protocol.get();
    // The protocol goes before the connection it uses (see AppState).
    app->connection = Owned<Connection>(connection.release(), [](Connection* c) { delete c; });
    app->protocol = Owned<Protocol>(protocol.release(), [](Protocol* p) { delete p; });
    if (connect) {
        machine->ConfigureConnection(link);
        QThread::msleep(50);
        if (machine->Start()) {
            ReadRotaryState(false);
            rotaryStateRead = true;
        }
    }
    UpdateCutOriginCombo();
}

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
    }
    if (applyMirror) {
        // Mirrored rotary output maps (x, y) to (x, height - y).
        outputTransform = Matrix2x3();
        if (mirror && rotary)
            outputTransform = Matrix2x3(1, 0, 0, -1, 0, app->workArea.height);
    }
}
