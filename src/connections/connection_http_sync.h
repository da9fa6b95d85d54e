#pragma once

#include "connections/connection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include <memory>

class Connection_HTTP_Sync_Private;
class QNetworkReply;
class QThread;

// The transport of devices driven through HTTP instead of a byte stream. Its
// byte-stream operations are inert; it offers blocking requests instead. A
// thread of its own ("Cubiio HTTP Sync Thread") owns the network access;
// a caller on any other thread hands a request over, waits for the reply
// to finish and gets it back (owned by the connection; the caller may
// release it with deleteLater()).
class Connection_HTTP_Sync : public Connection
{
    Q_OBJECT
public:
    // However the device trickles its answer, a request ends after this.
    static constexpr int DefaultWaitLimitMs = 10000;

    Connection_HTTP_Sync();
    ~Connection_HTTP_Sync() override;

    // The device's network address; requests go to "http://" + address.
    void SetAddress(const QString& address);
    void SetHostAddress(const QString& address) override { SetAddress(address); }
    QByteArray BaseUrl() const { return baseUrl; }

    // A path that begins with the base URL is used as it is, any other is
    // put after the base URL and a slash.
    QUrl BuildUrl(const QByteArray& path) const;
    // The same with a query of every map entry in key order, each key and
    // value percent-encoded in full, so that no value can add query items.
    QUrl BuildUrlWithQuery(const QByteArray& path, const QMap<QByteArray, QByteArray>& query) const;

    // Each returns the finished reply: in error when the device did not
    // answer, answered too much, or took longer than the wait limit in all.
    // Null only when called on the network thread itself.
    QNetworkReply* Get(const QByteArray& path);
    QNetworkReply* GetWithQuery(const QByteArray& path, const QMap<QByteArray, QByteArray>& query);
    QNetworkReply* PostFile(const QByteArray& path, const QByteArray& filename, const QByteArray& fileData);

    void SetWaitLimit(int ms) { waitLimitMs = ms; }
    void SetReplyLimit(qint64 bytes);

    int GetTypeKey() const override;
    bool IsDevicePresent() override { return true; }
    bool IsOpen() const override { return false; }
    bool OpenAndWait(int) override { return false; }
    void Open() override {}
    void Close() override {}
    int Write(const char*, int) override { return 0; }
    bool Read(QByteArray&) override { return false; }
    bool ReadLine(QByteArray&) override { return false; }

public slots:
    // Ends the current reply, from any thread.
    void abort();

signals:
    void internalGetRequest(QUrl url);
    void internalPostJson(QUrl url, QJsonObject bodyObj);
    void internalPostFile(QUrl url, QByteArray filename, QByteArray fileData);
    void internalDelete(QUrl url);

private:
    bool OnNetworkThread() const;
    QNetworkReply* WaitForReply();

    QThread* pThread; // child
    std::unique_ptr<Connection_HTTP_Sync_Private> d;
    QByteArray baseUrl;
    int waitLimitMs = DefaultWaitLimitMs;
};
