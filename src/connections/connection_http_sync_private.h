#pragma once

#include <QMutex>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

// Lives in the HTTP connection's network thread and performs its requests
// there. One reply is current at a time; a new request releases the one
// before. The caller's thread waits for the current reply to finish.
class Connection_HTTP_Sync_Private : public QObject
{
    Q_OBJECT
public:
    Connection_HTTP_Sync_Private();
    ~Connection_HTTP_Sync_Private() override;

    // The current reply (null when none or destroyed).
    QNetworkReply* CurrentReply();
    // Waits until the current reply has finished, at most timeoutMs; true
    // when it has.
    bool WaitFinished(int timeoutMs);

    // A reply body larger than this ends the reply in error, so a device
    // that sends without end cannot fill memory.
    std::atomic<qint64> replyLimit{16 * 1024 * 1024};

    // The one part of a file post carries the file name in quotes: control
    // characters are dropped and '"' and '\' escaped, so no name can end the
    // header or add one.
    static QByteArray FileNameForHeader(const QByteArray& fileName);

public slots:
    void getRequest(QUrl url);
    void postJson(QUrl url, QJsonObject bodyObj);
    void postFile(QUrl url, QByteArray filename, QByteArray fileData);
    void deleteResource(QUrl url);
    void abortReply();
    // Ends the current reply and lets go of everything network, in this
    // thread, before the thread ends.
    void shutdown();

private slots:
    void setReplyNull(QObject* obj = nullptr);

private:
    void SetReply(QNetworkReply* newReply);
    QNetworkRequest RequestFor(const QUrl& url) const;

    QNetworkReply* reply = nullptr; // written under mutex
    bool finished = true;           // of `reply`, under mutex
    QMutex mutex;
    QWaitCondition finishedChanged; // with mutex
    QNetworkAccessManager* manager; // child
    QNetworkRequest request;
};
