/*
 * Runs HTTP requests in the network thread and lets another thread sleep until the reply is done.
 * The request slots build a request, start it on the manager and pass the reply to SetReply, which
 * makes it current and hooks up its finish, size limit and destruction. The finish and destruction
 * hooks set `finished` under the mutex and wake WaitFinished. After shutdown the manager is null,
 * and the request slots do nothing.
 */
#include "connections/connection_http_sync_private.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Bounds silence, not the whole request: Qt restarts this timer whenever bytes move.
constexpr int kTransferTimeoutMs = 1000;

} // namespace

Connection_HTTP_Sync_Private::Connection_HTTP_Sync_Private() : manager(new QNetworkAccessManager(this))
{
    request.setTransferTimeout(kTransferTimeoutMs);
}

Connection_HTTP_Sync_Private::~Connection_HTTP_Sync_Private()
{
    QNetworkReply* current = CurrentReply();
    if (current) {
        current->abort();
        current->deleteLater();
    }
}

QByteArray Connection_HTTP_Sync_Private::FileNameForHeader(const QByteArray& fileName)
{
    QByteArray out;
    out.reserve(fileName.size());
    for (const char c : fileName) {
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and be dropped.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

QNetworkRequest Connection_HTTP_Sync_Private::RequestFor(const QUrl& url) const
{
    // A copy per request: a header set for one request (a JSON body's
    // content type) must not ride along on the next.
    QNetworkRequest r = request;
    r.setUrl(url);
    return r;
}

QNetworkReply* Connection_HTTP_Sync_Private::CurrentReply()
{
    QMutexLocker lock(&mutex);
    return reply;
}

bool Connection_HTTP_Sync_Private::WaitFinished(int timeoutMs)
{
    QMutexLocker lock(&mutex);
    // The wait gives up the mutex while asleep, so the hooks can set `finished`; a limit of zero
    // or less only reads the state.
    if (!finished && timeoutMs > 0)
        finishedChanged.wait(&mutex, static_cast<unsigned long>(timeoutMs));
    return finished;
}

void Connection_HTTP_Sync_Private::SetReply(QNetworkReply* newReply)
{
    // Fetched before the lock further down, as CurrentReply takes the same non-recursive mutex.
    QNetworkReply* previous = CurrentReply();
    if (previous)
        previous->deleteLater();
    connect(newReply, &QObject::destroyed, this, &Connection_HTTP_Sync_Private::setReplyNull);
    connect(newReply, &QNetworkReply::finished, this, [this, newReply] {
        QMutexLocker lock(&mutex);
        // A replaced reply can still finish before it is deleted; it must not mark the new one as
        // done.
        if (reply == newReply) {
            finished = true;
            finishedChanged.wakeAll();
        }
    });
    // Whatever the device sends, no more than the limit is taken.
    connect(newReply, &QNetworkReply::downloadProgress, this, [this, newReply](qint64 received, qint64 total) {
        const qint64 limit = replyLimit.load();
        // An unknown total is -1, so then only the bytes received count.
        if (received > limit || total > limit) {
            qWarning().noquote() << QStringLiteral("HTTP reply from %1 is larger than %2 bytes: request aborted")
                                        .arg(newReply->url().toString())
                                        .arg(limit);
            newReply->abort();
        }
    });
    QMutexLocker lock(&mutex);
    reply = newReply;
    // The finished hook ignores a reply that is not yet current, so an early finish is picked up
    // here.
    finished = newReply->isFinished();
}

void Connection_HTTP_Sync_Private::setReplyNull(QObject* obj)
{
    QMutexLocker lock(&mutex);
    if (obj && reply == obj) {
        reply = nullptr;
        finished = true;
        finishedChanged.wakeAll();
    }
}

void Connection_HTTP_Sync_Private::getRequest(QUrl url)
{
    if (!manager)
        return;
    SetReply(manager->get(RequestFor(url)));
}

void Connection_HTTP_Sync_Private::deleteResource(QUrl url)
{
    if (!manager)
        return;
    SetReply(manager->deleteResource(RequestFor(url)));
}

void Connection_HTTP_Sync_Private::postJson(QUrl url, QJsonObject bodyObj)
{
    if (!manager)
        return;
    QNetworkRequest r = RequestFor(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    SetReply(manager->post(r, QJsonDocument(bodyObj).toJson(QJsonDocument::Indented)));
}

void Connection_HTTP_Sync_Private::postFile(QUrl url, QByteArray filename, QByteArray fileData)
{
    if (!manager)
        return;
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"data\"; filename=\"" + FileNameForHeader(filename) + "\"");
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    part.setBody(fileData);
    multiPart->append(part);
    QNetworkReply* newReply = manager->post(RequestFor(url), multiPart);
    // Qt needs the multipart until the upload is over; as the reply's child it is deleted with it.
    multiPart->setParent(newReply);
    SetReply(newReply);
}

void Connection_HTTP_Sync_Private::abortReply()
{
    QNetworkReply* current = CurrentReply();
    if (current && !current->isFinished())
        current->abort();
}

void Connection_HTTP_Sync_Private::shutdown()
{
    QNetworkReply* current = CurrentReply();
    // Deleted at once, since a deferred delete would need the event loop. The mutex must be free
    // here, as both calls run hooks that lock it.
    if (current) {
        current->abort();
        delete current; // clears `reply` through setReplyNull
    }
    delete manager;
    manager = nullptr;
}
