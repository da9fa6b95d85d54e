/*
 * Makes HTTP requests look synchronous to the caller while the network work runs in a thread of
 * its own. A request method builds the URL, emits an internal signal over a blocking queued
 * connection, and then waits in WaitForReply until the reply has finished or the time limit ends
 * it. Because the caller blocks, requests must come from a different thread. The destructor shuts
 * the worker object down in its thread before stopping that thread.
 */
#include "connections/connection_http_sync.h"

#include "connections/connection_http_sync_private.h"
#include "devicecore/connectiontypeinfo.h"
#include "foundation/appstate.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QThread>

namespace {

constexpr int kHttpPollMs = 50;

} // namespace

Connection_HTTP_Sync::Connection_HTTP_Sync()
    : pThread(new QThread(this)), d(std::make_unique<Connection_HTTP_Sync_Private>())
{
    pThread->setObjectName(QStringLiteral("Cubiio HTTP Sync Thread"));
    d->moveToThread(pThread);
    // Blocking delivery means the slot has returned before the emit does, so the request has been
    // handed over by the time WaitForReply starts.
    connect(this, &Connection_HTTP_Sync::internalGetRequest, d.get(), &Connection_HTTP_Sync_Private::getRequest,
            Qt::BlockingQueuedConnection);
    connect(this, &Connection_HTTP_Sync::internalPostJson, d.get(), &Connection_HTTP_Sync_Private::postJson,
            Qt::BlockingQueuedConnection);
    connect(this, &Connection_HTTP_Sync::internalPostFile, d.get(), &Connection_HTTP_Sync_Private::postFile,
            Qt::BlockingQueuedConnection);
    connect(this, &Connection_HTTP_Sync::internalDelete, d.get(), &Connection_HTTP_Sync_Private::deleteResource,
            Qt::BlockingQueuedConnection);
    pThread->start(QThread::InheritPriority);
}

Connection_HTTP_Sync::~Connection_HTTP_Sync()
{
    // A pending reply is ended, and the network objects go, in their thread.
    if (pThread->isRunning()) {
        // A blocking queued call to an object in the current thread would deadlock, hence the
        // direct call.
        if (OnNetworkThread())
            d->shutdown();
        else
            QMetaObject::invokeMethod(d.get(), "shutdown", Qt::BlockingQueuedConnection);
    }
    pThread->quit();
    // The wait has no upper limit, because deleting a QThread that is still running is fatal.
    while (!pThread->wait(200)) {
        if (AppState::DebugLogging.load())
            qDebug() << "Connection http sync thread isn't dead yet";
        QThread::msleep(250);
        pThread->quit();
    }
    if (AppState::DebugLogging.load())
        qDebug() << "http sync pThread deleted successfully";
    // Deleting it here also removes it from this object's children, so QObject does not delete it
    // a second time. The worker object goes after it, when no thread can be running its code.
    delete pThread;
    d.reset();
}

void Connection_HTTP_Sync::SetAddress(const QString& address)
{
    baseUrl = QByteArrayLiteral("http://") + address.toLocal8Bit();
}

void Connection_HTTP_Sync::SetReplyLimit(qint64 bytes)
{
    d->replyLimit.store(bytes);
}

int Connection_HTTP_Sync::GetTypeKey() const
{
    return kConnHTTP;
}

QUrl Connection_HTTP_Sync::BuildUrl(const QByteArray& path) const
{
    const QByteArray full = path.startsWith(baseUrl) ? path : baseUrl + '/' + path;
    return QUrl(QString::fromUtf8(full), QUrl::TolerantMode);
}

QUrl Connection_HTTP_Sync::BuildUrlWithQuery(const QByteArray& path, const QMap<QByteArray, QByteArray>& query) const
{
    QUrl url = BuildUrl(path);
    if (query.isEmpty())
        return url;
    QByteArray text;
    // QMap iterates in key order, so the parameters come out sorted, not in order of insertion.
    // Key "a b" with value "1+1" becomes "a%20b=1%2B1".
    for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
        if (!text.isEmpty())
            text += '&';
        // Everything but the unreserved characters is encoded, '+', '&'
        // and '=' included.
        text += it.key().toPercentEncoding() + '=' + it.value().toPercentEncoding();
    }
    // The text is already encoded; StrictMode takes it as such, where TolerantMode would try to
    // correct it.
    url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    return url;
}

bool Connection_HTTP_Sync::OnNetworkThread() const
{
    return QThread::currentThread() == pThread;
}

QNetworkReply* Connection_HTTP_Sync::WaitForReply()
{
    QElapsedTimer timer;
    timer.start();
    while (!d->WaitFinished(kHttpPollMs)) {
        // The limit covers the whole request and is tested only after a poll has found the reply
        // unfinished.
        if (timer.elapsed() >= waitLimitMs) {
            QNetworkReply* current = d->CurrentReply();
            qWarning().noquote() << QStringLiteral("HTTP request %1 took longer than %2 ms in all: aborted")
                                        .arg(current ? current->url().toString() : QString())
                                        .arg(waitLimitMs);
            // The abort must run in the network thread, and blocking until it is done means the
            // reply returned below has already been aborted.
            QMetaObject::invokeMethod(d.get(), "abortReply", Qt::BlockingQueuedConnection);
            break;
        }
    }
    return d->CurrentReply();
}

QNetworkReply* Connection_HTTP_Sync::Get(const QByteArray& path)
{
    // With an empty map BuildUrlWithQuery returns the plain URL, without a question mark.
    return GetWithQuery(path, {});
}

QNetworkReply* Connection_HTTP_Sync::GetWithQuery(const QByteArray& path, const QMap<QByteArray, QByteArray>& query)
{
    // Emitting from the network thread would block on itself for ever, so callers get null and
    // have to allow for it.
    if (OnNetworkThread()) {
        qWarning() << "HTTP request made on the connection's own thread: refused";
        return nullptr;
    }
    emit internalGetRequest(BuildUrlWithQuery(path, query));
    return WaitForReply();
}

QNetworkReply* Connection_HTTP_Sync::PostFile(const QByteArray& path, const QByteArray& filename,
                                              const QByteArray& fileData)
{
    if (OnNetworkThread()) {
        qWarning() << "HTTP request made on the connection's own thread: refused";
        return nullptr;
    }
    emit internalPostFile(BuildUrl(path), filename, fileData);
    return WaitForReply();
}

void Connection_HTTP_Sync::abort()
{
    // Queued, so this returns at once. A caller waiting in WaitForReply does not hold up the
    // abort, since it blocks its own thread and not the network thread.
    QMetaObject::invokeMethod(d.get(), "abortReply", Qt::QueuedConnection);
}
