/*
 * The probe turns an asynchronous request into a blocking answer: a reply's finish or a
 * single-shot timer ends a local event loop, and the reply's state then decides the result.
 */
#include "services/internetprobe.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "services/projectlinks.h"

bool IsInternetReachable(int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(ProjectLinks::ProbeUrl());
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    // Status codes are not looked at, so an error page with a body counts as an answer.
    const bool reachable = reply->isFinished() && reply->bytesAvailable() > 0;
    reply->abort();
    delete reply;
    return reachable;
}
