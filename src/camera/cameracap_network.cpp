// CameraCap's network cameras: discovery by datagram, the "/config" query,
// the live picture and still images over HTTP, and the fixed-address camera.

#include "camera/cameracap.h"

#include "camera/networkcamerareplies.h"
#include "foundation/appstate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStackedWidget>
#include <QUdpSocket>
#include <QUrl>

namespace {

const QString kNetUdpPrefix = QStringLiteral("KXUDP:");
const QString kNetHttpPrefix = QStringLiteral("KXHTTP:");
const QString kNetFixedName = QStringLiteral("WeCreat Camera");
const QString kNetFixedId = QStringLiteral("KXHTTP: WeCreat Camera");
// The property that marks the fixed-address camera's photo replies.
const char* const kNetPhotoTag = "kxPhoto";

void NetLog(const QString& text)
{
    qDebug().noquote() << text;
}

QNetworkRequest NetRequest(const QString& url, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    return request;
}

QLabel* NetPictureLabel(QStackedWidget* display)
{
    if (!display || display->count() < 2)
        return nullptr;
    QWidget* page = display->widget(1);
    auto* label = qobject_cast<QLabel*>(page);
    if (!label)
        label = page->findChild<QLabel*>();
    if (label)
        display->setCurrentIndex(1);
    return label;
}

// Appends what the reply has to `buffer`; false (and the reply aborted)
// when the body grows past `limit`.
bool NetAppendBounded(QNetworkReply* reply, QByteArray& buffer, qint64 limit)
{
    const qint64 room = limit - buffer.size();
    const QByteArray chunk = reply->read(qMax<qint64>(0, room) + 1);
    if (chunk.size() > room) {
        NetLog(QStringLiteral("CamCap: reply from %1 exceeds %2 bytes").arg(reply->url().toString()).arg(limit));
        buffer.clear();
        reply->abort();
        return false;
    }
    buffer.append(chunk);
    return true;
}

} // namespace

// ---- discovery ---------------------------------------------------------

QNetworkAccessManager* CameraCap::Net()
{
    if (networkOn_ && !net_)
        net_ = new QNetworkAccessManager(this);
    return networkOn_ ? net_ : nullptr;
}

void CameraCap::StartDiscovery()
{
    networkOn_ = true;
    if (discoverySockets_.empty()) {
        // One socket on any IPv4 address: announcements reach it whether they
        // come through the group or straight to the machine, and others on
        // the machine may listen on the same port.
        auto* socket = new QUdpSocket(this);
        if (!socket->bind(QHostAddress::AnyIPv4, netConfig_.discoveryPort,
                          QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            NetLog(QStringLiteral("CamCap: Failed to bind multicast socket"));
            delete socket;
        } else {
            const QHostAddress group(netConfig_.discoveryGroup);
            for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
                const auto flags = iface.flags();
                if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
                    || !(flags & QNetworkInterface::CanMulticast) || (flags & QNetworkInterface::IsLoopBack))
                    continue;
                if (socket->joinMulticastGroup(group, iface))
                    NetLog(QStringLiteral("CamCap: listener added to %1").arg(iface.humanReadableName()));
                else
                    NetLog(QStringLiteral("CamCap: Multicast join failed"));
            }
            discoverySockets_.push_back(socket);
        }
    }
    disconnect(&discoveryTimer_, nullptr, this, nullptr);
    disconnect(&thumbnailTimer_, nullptr, this, nullptr);
    connect(&discoveryTimer_, &QTimer::timeout, this, &CameraCap::slot_udp_timer);
    connect(&thumbnailTimer_, &QTimer::timeout, this, &CameraCap::slot_preview_timer);
    thumbnailTimer_.setSingleShot(true);
    discoveryTimer_.setTimerType(Qt::CoarseTimer);
    discoveryTimer_.start(500);
    AddFixedAddressCamera();
}

void CameraCap::ShutdownNetwork()
{
    StopNetwork();
    discoveryTimer_.stop();
    for (QUdpSocket* socket : discoverySockets_)
        delete socket;
    discoverySockets_.clear();
    if (net_) {
        delete net_;
        net_ = nullptr;
    }
    networkOn_ = false;
    photoPollingConnected_ = false;
}

void CameraCap::slot_udp_timer()
{
    for (QUdpSocket* socket : discoverySockets_) {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (datagram.data().isEmpty())
                continue;
            QHostAddress sender = datagram.senderAddress();
            // An IPv4 sender may be reported in its IPv6-mapped form.
            bool isV4 = false;
            const quint32 v4 = sender.toIPv4Address(&isV4);
            if (isV4)
                sender = QHostAddress(v4);
            const QString id = kNetUdpPrefix + sender.toString();
            if (discovered_.contains(id))
                continue;
            if (discovered_.size() >= netConfig_.maxDiscovered) {
                NetLog(QStringLiteral("CamCap: camera list full, %1 not added").arg(sender.toString()));
                continue;
            }
            discovered_.append(id);
        }
    }
}

void CameraCap::AddFixedAddressCamera()
{
    const QHostAddress client(netConfig_.fixedClientAddress);
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip() == client) {
                for (const KXCamInfo& info : cameras_)
                    if (info.id == kNetFixedId)
                        return;
                cameras_.push_back({kNetFixedName, kNetFixedId, kNetFixedId});
                return;
            }
        }
    }
}

// ---- the configuration --------------------------------------------------

void CameraCap::SelectNetworkFormat()
{
    captureWidth_ = 0;
    captureHeight_ = 0;
    if (!Net())
        return;
    QNetworkReply* reply = Net()->get(NetRequest(networkBaseAddress_ + QStringLiteral("/config"), netConfig_.configTimeoutMs));
    QByteArray body;
    bool tooLarge = false;
    connect(reply, &QIODevice::readyRead, this, [&] {
        if (!tooLarge && !NetAppendBounded(reply, body, netConfig_.maxConfigBytes))
            tooLarge = true;
    });
    // The transfer time-out ends the wait; the elapsed bound is a second
    // guard should the reply never report.
    QElapsedTimer waited;
    waited.start();
    while (!reply->isFinished() && waited.elapsed() < netConfig_.configTimeoutMs + 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished())
        reply->abort();
    const bool failed = tooLarge || reply->error() != QNetworkReply::NoError;
    if (failed) {
        NetLog(QStringLiteral("CamCap: camera configuration failed: %1")
                   .arg(tooLarge ? QStringLiteral("too large") : reply->errorString()));
        reply->deleteLater();
        return;
    }
    if (!NetAppendBounded(reply, body, netConfig_.maxConfigBytes)) {
        reply->deleteLater();
        return;
    }
    reply->deleteLater();
    QStringList values;
    const QSize size = NetworkCameraReplies::ParseConfig(body, &values);
    for (const QString& v : values)
        NetLog(v);
    captureWidth_ = size.width();
    captureHeight_ = size.height();
}

// ---- live picture -------------------------------------------------------

void CameraCap::StartNetworkPreview()
{
    thumbnailTimer_.setSingleShot(true);
    thumbnailTimer_.start(250);
    previewRunning_ = true;
}

void CameraCap::slot_preview_timer()
{
    if (!Net() || networkBaseAddress_.isEmpty() || thumbReply_)
        return;
    thumbBuffer_.clear();
    thumbReply_ = Net()->get(NetRequest(networkBaseAddress_ + QStringLiteral("/streamJpg/2"), netConfig_.pictureTimeoutMs));
    connect(thumbReply_, &QNetworkReply::downloadProgress, this, &CameraCap::downloadProgress);
    connect(thumbReply_, &QIODevice::readyRead, this, &CameraCap::thumb_downloadHttpReadyRead);
    connect(thumbReply_, &QNetworkReply::finished, this, &CameraCap::thumb_downloadFinished);
    connect(thumbReply_, &QNetworkReply::errorOccurred, this, &CameraCap::thumb_downloadError);
}

void CameraCap::downloadProgress(qint64 received, qint64 total)
{
    Q_UNUSED(received);
    Q_UNUSED(total);
}

void CameraCap::thumb_downloadHttpReadyRead()
{
    if (thumbReply_)
        NetAppendBounded(thumbReply_, thumbBuffer_, netConfig_.maxPictureBytes);
}

void CameraCap::thumb_downloadError()
{
    if (!thumbReply_)
        return;
    NetLog(QStringLiteral("thumb_downloadError: %1").arg(thumbReply_->errorString()));
    thumbBuffer_.clear();
}

void CameraCap::thumb_downloadFinished()
{
    if (!thumbReply_)
        return;
    const bool ok = thumbReply_->error() == QNetworkReply::NoError;
    if (ok)
        NetAppendBounded(thumbReply_, thumbBuffer_, netConfig_.maxPictureBytes);
    DropReply(thumbReply_);
    QString error;
    const QImage image = ok ? NetworkCameraReplies::DecodePicture(thumbBuffer_, netConfig_.maxPicturePixels, &error) : QImage();
    if (ok && image.isNull()) {
        LogDroppedPicture(QStringLiteral("CamCap: live picture dropped: %1").arg(error), error);
        PictureRefused(error);
    } else if (!image.isNull()) {
        PictureShown();
    }
    thumbBuffer_.clear();
    if (previewRunning_ && !image.isNull() && display_) {
        if (QLabel* label = NetPictureLabel(display_)) {
            label->setScaledContents(true);
            label->setMinimumSize(1, 1);
            label->setPixmap(QPixmap::fromImage(image));
            emit liveFrame(image);
        }
    }
    if (previewRunning_ && display_ && !networkBaseAddress_.isEmpty())
        thumbnailTimer_.start(200);
}

// ---- still images -------------------------------------------------------

void CameraCap::DownloadNetworkStill()
{
    emit readyForCapture(false);
    if (!Net())
        return;
    // One still at a time: a second request replaces the first.
    DropReply(stillReply_);
    stillBuffer_.clear();
    stillReply_ = Net()->get(NetRequest(networkBaseAddress_ + QStringLiteral("/streamJpg/0"), netConfig_.pictureTimeoutMs));
    connect(stillReply_, &QNetworkReply::downloadProgress, this, &CameraCap::downloadProgress);
    connect(stillReply_, &QIODevice::readyRead, this, &CameraCap::capture_downloadHttpReadyRead);
    connect(stillReply_, &QNetworkReply::finished, this, &CameraCap::capture_downloadFinished);
    connect(stillReply_, &QNetworkReply::errorOccurred, this, &CameraCap::capture_downloadError);
}

void CameraCap::capture_downloadHttpReadyRead()
{
    if (!stillReply_)
        return;
    if (NetAppendBounded(stillReply_, stillBuffer_, netConfig_.maxPictureBytes))
        emit readyForCapture(true);
}

void CameraCap::capture_downloadError()
{
    if (!stillReply_)
        return;
    NetLog(QStringLiteral("capture_downloadError %1").arg(stillReply_->errorString()));
}

void CameraCap::capture_downloadFinished()
{
    if (!stillReply_)
        return;
    const QNetworkReply::NetworkError code = stillReply_->error();
    const QString errorText = stillReply_->errorString();
    if (code == QNetworkReply::NoError)
        NetAppendBounded(stillReply_, stillBuffer_, netConfig_.maxPictureBytes);
    DropReply(stillReply_);
    if (code != QNetworkReply::NoError) {
        // A listener waiting for a picture or an error gets the error.
        stillBuffer_.clear();
        emit readyForCapture(true);
        emit displayCaptureError(errorText);
        return;
    }
    QString error;
    const QImage image = NetworkCameraReplies::DecodePicture(stillBuffer_, netConfig_.maxPicturePixels, &error);
    stillBuffer_.clear();
    if (!image.isNull()) {
        if (logPhotoSize_)
            NetLog(QStringLiteral("Cap: %1x%2").arg(image.width()).arg(image.height()));
        PictureShown();
        emit processCapturedImage(nextImageId_++, image);
    } else {
        NetLog(QStringLiteral("CamCap: still image dropped: %1").arg(error));
        PictureRefused(error);
        emit displayCaptureError(tr("The camera's picture could not be read: %1").arg(error));
    }
    emit readyForCapture(true);
}

void CameraCap::DropReply(QNetworkReply*& reply)
{
    if (!reply)
        return;
    QNetworkReply* r = reply;
    reply = nullptr;
    disconnect(r, nullptr, this, nullptr);
    if (!r->isFinished())
        r->abort();
    r->deleteLater();
}

// ---- the fixed-address camera -------------------------------------------

void CameraCap::StartPhotoPolling()
{
    if (!photoPollingConnected_ && Net()) {
        connect(&photoTimer_, &QTimer::timeout, this, &CameraCap::slot_http_timer);
        connect(Net(), &QNetworkAccessManager::finished, this, &CameraCap::httpReplyHandler);
        photoPollingConnected_ = true;
    }
    photoTimer_.setTimerType(Qt::CoarseTimer);
    photoTimer_.start(1000);
    previewRunning_ = true;
}

void CameraCap::slot_http_timer()
{
    if (!Net() || !AppState::Current() || !AppState::Current()->deviceProfile)
        return;
    const QString url = QStringLiteral("http://%1:%2/camera/take_photo").arg(netConfig_.fixedCameraAddress).arg(netConfig_.fixedCameraPort);
    QNetworkReply* reply = Net()->get(NetRequest(url, netConfig_.pictureTimeoutMs));
    reply->setProperty(kNetPhotoTag, true);
    const qint64 limit = netConfig_.maxPictureBytes;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit)
            reply->abort();
    });
}

void CameraCap::httpReplyHandler(QNetworkReply* reply)
{
    if (!reply || !reply->property(kNetPhotoTag).toBool())
        return;
    reply->deleteLater();
    if (!currentId_.startsWith(kNetHttpPrefix) || reply->error() != QNetworkReply::NoError)
        return;
    QByteArray body;
    if (!NetAppendBounded(reply, body, netConfig_.maxPictureBytes))
        return;
    QString error;
    const QImage image = NetworkCameraReplies::DecodePicture(body, netConfig_.maxPicturePixels, &error);
    if (image.isNull())
        PictureRefused(error);
    else
        PictureShown();
    if (image.isNull() || !previewRunning_ || !display_)
        return;
    latestImage_ = image.copy();
    ++nextImageId_;
    if (QLabel* label = NetPictureLabel(display_)) {
        label->setPixmap(QPixmap::fromImage(image.scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
        label->setScaledContents(true);
        label->setMinimumSize(1, 1);
    }
}

// ---- closing ------------------------------------------------------------

void CameraCap::StopNetwork()
{
    networkBaseAddress_.clear();
    previewRunning_ = false;
    thumbnailTimer_.stop();
    // A reply begun before Stop is not handed to whoever listens next.
    DropReply(thumbReply_);
    DropReply(stillReply_);
    thumbBuffer_.clear();
    stillBuffer_.clear();
}
