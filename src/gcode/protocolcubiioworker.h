#pragma once

#include "controller/storedfileentry.h"
#include "foundation/completionflag.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QVector>

#include <atomic>

class Connection_HTTP_Sync;
class QNetworkReply;
class QTimer;

// Every exchange with a Cubiio device, in a thread of its own: it polls the
// device's status and job progress and serves the protocol's requests, one
// blocking HTTP request at a time. The protocol reads the results from the
// main thread: the flags and progress as atomics, the rest after the
// command's completion flag (or the blocking call) has told it they are in.
class ProtocolCubiioWorker : public QObject
{
    Q_OBJECT
public:
    ProtocolCubiioWorker();
    ~ProtocolCubiioWorker() override;

    std::atomic<bool> connected{false};
    std::atomic<bool> isReady{false};
    std::atomic<bool> isBusy{false};
    std::atomic<bool> isPause{false};
    std::atomic<float> progress{0.0f};
    Connection_HTTP_Sync* http = nullptr;   // the protocol's; not owned

    CompletionFlag positionDone;
    bool positionValid = false;
    float posX = 0.0f;
    float posY = 0.0f;
    CompletionFlag pauseDone;
    bool commandResult = false;
    CompletionFlag resumeDone;
    CompletionFlag stopDone;
    CompletionFlag deleteDone;
    bool deleteResult = false;
    // The last upload and run: whether the device took them.
    bool uploadResult = false;
    bool executeResult = false;
    QVector<StoredFileEntry> files;
    bool filesValid = false;
    std::atomic<bool> shuttingDown{false};

    // A listing with more names than this is not taken.
    static constexpr int kMaxFiles = 10000;

    // The twelve query items that run a stored file.
    static QMap<QByteArray, QByteArray> RunQuery(const QByteArray& filename);
    // The query items of a move: coordinates negated, 2 decimals; speed and
    // power 1 decimal.
    static QMap<QByteArray, QByteArray> MoveQuery(float mmX, float mmY, float speed, float power);
    // Reads a listing body into `names`; false for one it does not take.
    static bool ReadListing(const QByteArray& body, QVector<StoredFileEntry>& names);

public slots:
    void fetchPosition();
    void homeMachine();
    void move(float mmX, float mmY, float speed, float power, bool fromOrigin);
    void pauseMachine();
    void resumeMachine();
    void stopMachine();
    void uploadFile(QByteArray filename, const QByteArray& fileData);
    void executeFile(QByteArray filename);
    void deleteFile(QByteArray filename);
    void deleteAllFiles();
    void getFiles(bool getExtraInfo);

private slots:
    void fetchStatus();
    void fetchProgress();

private:
    // The reply of a GET; null without a connection.
    QNetworkReply* Get(const QByteArray& path, const QMap<QByteArray, QByteArray>& query = {});
    // The device's "success" in a reply that came without a network error.
    static bool Succeeded(QNetworkReply* reply, QByteArray* body = nullptr);

    QTimer* statusTimer = nullptr;     // child
    QTimer* progressTimer = nullptr;   // child
};
