// Requests from outside the window: the UDP command port and the hand-over
// of files from later starts.
#include "app/mainwindow.h"

#include <QDebug>
#include <QHostAddress>
#include <QLabel>
#include <QTimer>
#include <QUdpSocket>

#include "app/instanceserver.h"
#include "foundation/appstate.h"
#include "platform/instancelock.h"
#include "ui_mainwindow.h"

void MainWindow::OpenCommandPort()
{
    // Loopback only: the port's commands start the machine, so no other
    // host may reach it. Without SO_REUSEADDR a second copy cannot bind it
    // and runs without a command port.
    const quint16 port = AppState::CommandPort;
    if (port == 0)
        return;
    auto* socket = new QUdpSocket(this);
    if (socket->bind(QHostAddress::LocalHost, port, QAbstractSocket::DefaultForPlatform)) {
        commandSocket = socket;
        connect(commandSocket, &QUdpSocket::readyRead, this, [this] {
            // The commands themselves are not handled yet; drop what comes
            // so that nothing piles up, and say so in the log.
            while (commandSocket->hasPendingDatagrams()) {
                QByteArray datagram(int(std::min<qint64>(commandSocket->pendingDatagramSize(), 65536)), '\0');
                commandSocket->readDatagram(datagram.data(), datagram.size());
                if (AppState::DebugLogging)
                    qDebug() << "Command port: not handled yet:" << datagram.left(64);
            }
        });
    } else {
        if (AppState::DebugLogging)
            qDebug() << "Command port" << port << "not available:" << socket->errorString();
        delete socket;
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
