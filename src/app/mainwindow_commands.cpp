// Requests from outside the window: the UDP command port and the hand-over
// of files from later starts.
#include "app/mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

#include "app/commanddatagram.h"
#include "app/commandkey.h"
#include "app/commandportinbox.h"
#include "app/instanceserver.h"
#include "controller/protocol.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "platform/instancelock.h"
#include "platform/folders.h"
#include "services/startupoptions.h"
#include "ui_mainwindow.h"

void MainWindow::OpenCommandPort()
{
    // Loopback unless the user has opted in to every address: the port's
    // commands start the machine, so no other host reaches it by default.
    // Without SO_REUSEADDR a second copy cannot bind it and runs without a
    // command port. Datagrams are taken as they arrive, to learn whose they
    // are while their sender may still exist; the status tick answers them
    // (readCommandData).
    const quint16 port = AppState::CommandPort;
    if (port == 0)
        return;
    const bool allAddresses = StartupOptions::ReadCommandPortAllAddresses(GetSettingsFolder());
    auto* socket = new QUdpSocket(this);
    if (!socket->bind(allAddresses ? QHostAddress::AnyIPv4 : QHostAddress::LocalHost, port,
                      QAbstractSocket::DefaultForPlatform)) {
        if (AppState::DebugLogging)
            qDebug() << "Command port" << port << "not available:" << socket->errorString();
        delete socket;
        return;
    }
    commandSocket = socket;
    // A script that sends and ends at once proves itself with the key.
    QString keyError;
    const QByteArray key = CommandKey::LoadOrCreate(GetSettingsFolder(), &keyError);
    if (key.isEmpty())
        qWarning().noquote() << "Command port: no command key could be kept in the settings folder:" << keyError;
    commandInbox = new CommandPortInbox(socket, key, this);
    commandInbox->SetDropNotice([this](const QString& why) {
        if (messageLabel && !closing)
            ShowStatusText(tr("A command on the command port was ignored: %1").arg(why));
    });
}

void MainWindow::SetCommandOwnerLookup(CommandOwnerLookup lookup)
{
    if (commandInbox)
        commandInbox->SetOwnerLookup(std::move(lookup));
}

namespace {

// A flood of datagrams must not hold the window: the rest wait for the
// next tick.
constexpr int kMaxDatagramsPerTick = 64;

// The bytes of a datagram as a log line can show them.
QString LoggableBytes(const QByteArray& bytes)
{
    QString text;
    const QByteArray head = bytes.left(256);
    text.reserve(head.size() + 3);
    for (char c : head)
        text += (c >= 0x20 && c < 0x7f) ? QLatin1Char(c) : QLatin1Char('.');
    if (bytes.size() > head.size())
        text += QStringLiteral("...");
    return text;
}

} // namespace

void MainWindow::readCommandData()
{
    if (!commandSocket)
        return;
    // Replies go to the port above the command port (19841 for 19840),
    // not to the sender's source port.
    const quint16 replyPort = quint16(commandSocket->localPort() + 1);
    const QByteArray ok = QByteArrayLiteral("OK");
    const QByteArray unknown = QByteArrayLiteral("?");
    const QByteArray refused = QByteArrayLiteral("!");

    // What arrived since the last look; taking a datagram settles whose it
    // is, and only this user's are queued.
    if (commandInbox)
        commandInbox->Take();
    for (int handled = 0; handled < kMaxDatagramsPerTick && commandSocket && commandInbox && !commandInbox->IsEmpty();
         ++handled) {
        const CommandPortInbox::Item item = commandInbox->TakeFirst();
        const QByteArray& datagram = item.command;
        auto reply = [&](const QByteArray& bytes) { commandSocket->writeDatagram(bytes, item.sender, replyPort); };
        if (item.tooLong) {
            qDebug().noquote() << QStringLiteral("DGRec: (%1 bytes, too long)").arg(item.size);
            reply(unknown);
            return;
        }
        // The key line is no part of what is logged.
        qDebug().noquote() << QStringLiteral("DGRec:") + LoggableBytes(datagram);

        const CommandDatagram command = CommandDatagram::Parse(datagram);
        if (command.kind != CommandDatagram::Ping && (QApplication::activeModalWidget() || modelessDialog)) {
            reply(refused);
            continue;
        }
        AppState* app = AppState::Current();
        switch (command.kind) {
        case CommandDatagram::Empty:
            continue;
        case CommandDatagram::Unknown:
            reply(unknown);
            return;
        case CommandDatagram::BadPath:
            reply(refused);
            return;
        case CommandDatagram::LoadFile:
        case CommandDatagram::ForceLoad:
        case CommandDatagram::Import: {
            // A path that names nothing would only end in a box of the
            // user's, asked by another program.
            if (!QFileInfo::exists(command.path)) {
                reply(refused);
                return;
            }
            if (command.kind == CommandDatagram::ForceLoad && app->document)
                app->document->modified = false;
            if (isMinimized())
                showNormal();
            raise();
            activateWindow();
            if (command.kind == CommandDatagram::LoadFile) {
                const QString lower = command.path.toLower();
                LoadProject(command.path,
                            lower.endsWith(QLatin1String("kstx")) || lower.endsWith(QLatin1String("kstx2")), true,
                            false);
            } else if (command.kind == CommandDatagram::ForceLoad) {
                LoadProject(command.path, false, false, false);
            } else {
                const Point2 centre(app->workArea.width * 0.5f, app->workArea.height * 0.5f);
                ImportFile(command.path, centre, true, true);
                ui->ewEdit->update();
            }
            // A load may have run the event loop (its questions), and the
            // window may be closing.
            if (!commandSocket)
                return;
            reply(ok);
            continue;
        }
        case CommandDatagram::Close:
            reply(ok);
            // After this tick: the close asks its questions in the event loop.
            QMetaObject::invokeMethod(qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
            return;
        case CommandDatagram::ForceClose:
            reply(ok);
            QCoreApplication::exit(0);
            return;
        case CommandDatagram::Start:
        case CommandDatagram::Status: {
            Protocol* protocol = app->protocol.get();
            if (!protocol || protocol->IsJobRunning()) {
                reply(refused);
                return;
            }
            if (command.kind == CommandDatagram::Start)
                RunJobOutput(1);
            if (!commandSocket)
                return;
            reply(ok);
            continue;
        }
        case CommandDatagram::Ping:
            reply(ok);
            continue;
        }
    }
}

void MainWindow::StartInstanceServer(const InstanceLock* instance)
{
    if (!instance || !instance->IsHeld())
        return;
    instanceServer = new InstanceServer(
        instance->ServerName(), [this](const QString& path) { return OpenRequestedFile(path); }, this);
    QString error;
    if (!instanceServer->Listen(&error))
        qWarning().noquote() << "Later starts cannot hand files over:" << error;
}

bool MainWindow::OpenRequestedFile(const QString& path)
{
    // A tool dialog owns the window while it is open.
    if (modelessDialog)
        return false;
    qDebug().noquote() << "Project requested by another start:" << path;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // As the command port's "LOADFILE:": only projects join the recent list.
    const QString lower = path.toLower();
    const bool remember = lower.endsWith(QLatin1String("kstx")) || lower.endsWith(QLatin1String("kstx2"));
    // The answer goes back to the later start first; opening may ask
    // questions of the user.
    QMetaObject::invokeMethod(
        this, [this, path, remember] { OpenHandedOverFile(path, remember); }, Qt::QueuedConnection);
    return true;
}

void MainWindow::OpenHandedOverFile(const QString& path, bool remember)
{
    // A load in progress may be waiting for an answer of the user (its box
    // runs the event loop); this file waits its turn instead of replacing
    // the document under it.
    if (loadingProject) {
        QTimer::singleShot(100, this, [this, path, remember] { OpenHandedOverFile(path, remember); });
        return;
    }
    LoadProject(path, remember, true, false);
}
