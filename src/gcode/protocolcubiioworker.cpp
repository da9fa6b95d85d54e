/*
 * Polls a Cubiio device over HTTP and carries out the commands sent to it, turning the answers
 * into plain fields. Two timers drive the status and progress polls, while the other slots run on
 * request. A command sends its request through Get, or PostFile for an upload; Succeeded then
 * judges the reply of commands such as pause, run and delete. Where a command has a completion
 * flag, it is reset before the request and set after the results are stored, so a waiter that sees
 * the flag reads finished values. Without a connection the reply is null, which the polls and
 * result fields treat as a failure.
 */
#include "gcode/protocolcubiioworker.h"

#include "connections/connection_http_sync.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QTimer>
#include <QXmlStreamReader>

#include <cmath>

namespace {

constexpr int kStatusMs = 1000;
constexpr int kProgressMs = 500;

// A body that is not a JSON object reads as an empty one: every key absent.
QJsonObject ObjectOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// The 'f' format avoids exponents and the decimal separator is a dot whatever the locale, so the
// text suits a query: 0.5 with 2 decimals gives "0.50".
QByteArray Fixed(float value, int decimals)
{
    return QByteArray::number(double(value), 'f', decimals);
}

// A code the enum has no key for gives an empty string, as valueToKey then returns null.
QString ErrorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

} // namespace

ProtocolCubiioWorker::ProtocolCubiioWorker()
{
    qDebug() << "Worker constructor";
    // As children the timers follow the worker if it is moved to another thread, so their slots
    // run there too.
    statusTimer = new QTimer(this);
    progressTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &ProtocolCubiioWorker::fetchStatus);
    connect(progressTimer, &QTimer::timeout, this, &ProtocolCubiioWorker::fetchProgress);
    statusTimer->start(kStatusMs);
    progressTimer->start(kProgressMs);
}

ProtocolCubiioWorker::~ProtocolCubiioWorker()
{
    qDebug() << "Worker destructor";
    statusTimer->stop();
    progressTimer->stop();
}

QNetworkReply* ProtocolCubiioWorker::Get(const QByteArray& path, const QMap<QByteArray, QByteArray>& query)
{
    if (!http)
        return nullptr;
    return query.isEmpty() ? http->Get(path) : http->GetWithQuery(path, query);
}

// Needs both a reply without network error and a JSON body whose "success" is the boolean true; a
// missing key or a number such as 1 counts as false. The body is handed out even after a network
// error so that callers can log it. Reading it drains the reply, so it must not be read again, and
// deleting the reply stays with the caller.
bool ProtocolCubiioWorker::Succeeded(QNetworkReply* reply, QByteArray* body)
{
    if (!reply)
        return false;
    const QByteArray text = reply->readAll();
    if (body)
        *body = text;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "Got an error" << ErrorName(reply->error());
        return false;
    }
    return ObjectOf(text).value(QStringLiteral("success")).toBool(false);
}

void ProtocolCubiioWorker::fetchStatus()
{
    // A timer tick that arrives once shutdown has begun must not start another blocking request;
    // the last known state is left as it is.
    if (shuttingDown.load()) {
        qDebug() << "Fetch Status but shutting down";
        return;
    }
    QNetworkReply* reply = Get("status");
    if (!reply || reply->error() != QNetworkReply::NoError) {
        if (reply)
            qDebug().noquote() << "Got an error" << ErrorName(reply->error());
        // With no usable answer the earlier flags say nothing about the device any more, so all
        // four are cleared together.
        connected = false;
        isReady = false;
        isBusy = false;
        isPause = false;
        return;
    }
    const QJsonObject object = ObjectOf(reply->readAll());
    reply->deleteLater();
    const QJsonObject value = object.value(QStringLiteral("value")).toObject();
    // An answer alone does not count as connected: the device must also report success. An absent
    // "value" reads as an empty object, which turns the three state flags off.
    connected = object.value(QStringLiteral("success")).toBool(false);
    isReady = value.value(QStringLiteral("isReady")).toBool(false);
    isBusy = value.value(QStringLiteral("isBusy")).toBool(false);
    isPause = value.value(QStringLiteral("isPause")).toBool(false);
}

void ProtocolCubiioWorker::fetchProgress()
{
    if (shuttingDown.load()) {
        qDebug() << "Fetch Progress but shutting down";
        return;
    }
    QNetworkReply* reply = Get("progress");
    if (!reply || reply->error() != QNetworkReply::NoError) {
        // -1 stands for "no job progress known", which keeps it apart from a job that is running
        // at 0.
        progress = -1.0f;
        return;
    }
    const QJsonObject object = ObjectOf(reply->readAll());
    reply->deleteLater();
    const QJsonObject value = object.value(QStringLiteral("value")).toObject();
    if (object.value(QStringLiteral("success")).toBool(false) && value.value(QStringLiteral("isWorking")).toBool(false)) {
        // The device's number is taken unscaled: with "isWorking" true, a progress of 42 is stored
        // as 42. A working job that gives no number reads as 0 rather than -1, so it still shows
        // as running.
        const double number = value.value(QStringLiteral("progress")).toDouble(0.0);
        progress = std::isfinite(number) ? float(number) : 0.0f;
    } else {
        progress = -1.0f;
    }
}

// There is no early return between Reset and Set: a null reply also runs to the end and leaves an
// invalid position, so a waiter is released in that case too.
void ProtocolCubiioWorker::fetchPosition()
{
    positionDone.Reset();
    QNetworkReply* reply = Get("pos");
    QByteArray body;
    bool success = false;
    if (reply) {
        success = Succeeded(reply, &body);
        reply->deleteLater();
    }
    qDebug().noquote() << "Position" << body;
    const QJsonObject value = ObjectOf(body).value(QStringLiteral("value")).toObject();
    const double x = value.value(QStringLiteral("x")).toDouble(0.0);
    const double y = value.value(QStringLiteral("y")).toDouble(0.0);
    positionValid = success && std::isfinite(x) && std::isfinite(y);
    posX = positionValid ? float(x) : 0.0f;
    posY = positionValid ? float(y) : 0.0f;
    // The position fields are not atomic, so the flag must be set after the last of them is
    // written.
    positionDone.Set();
}

void ProtocolCubiioWorker::homeMachine()
{
    if (QNetworkReply* reply = Get("motor-init"))
        reply->deleteLater();
}

// A move to 10, 5.5 at speed 100 and power 20 gives p=20.0, s=100.0, x=-10.00 and y=-5.50.
QMap<QByteArray, QByteArray> ProtocolCubiioWorker::MoveQuery(float mmX, float mmY, float speed, float power)
{
    return {{"p", Fixed(power, 1)}, {"s", Fixed(speed, 1)}, {"x", Fixed(-mmX, 2)}, {"y", Fixed(-mmY, 2)}};
}

// The flag picks the request path, while the query is the same for both. The reply is released
// unread, so a move stores no result and sets no completion flag.
void ProtocolCubiioWorker::move(float mmX, float mmY, float speed, float power, bool fromOrigin)
{
    if (QNetworkReply* reply = Get(fromOrigin ? "motor-moveto" : "motor-move", MoveQuery(mmX, mmY, speed, power)))
        reply->deleteLater();
}

// Pause, resume and stop share commandResult, so it has to be read after this command's flag and
// before the next of the three starts.
void ProtocolCubiioWorker::pauseMachine()
{
    pauseDone.Reset();
    QNetworkReply* reply = Get("pause");
    QByteArray body;
    commandResult = Succeeded(reply, &body);
    if (reply)
        reply->deleteLater();
    qDebug().noquote() << body;
    // Set here so that readers need not wait for the next status poll, which overwrites it with
    // the device's own answer.
    isPause = true;
    pauseDone.Set();
}

void ProtocolCubiioWorker::resumeMachine()
{
    resumeDone.Reset();
    QNetworkReply* reply = Get("resume");
    QByteArray body;
    commandResult = Succeeded(reply, &body);
    if (reply)
        reply->deleteLater();
    qDebug().noquote() << body;
    isPause = false;
    resumeDone.Set();
}

void ProtocolCubiioWorker::stopMachine()
{
    stopDone.Reset();
    QNetworkReply* reply = Get("stop");
    QByteArray body;
    commandResult = Succeeded(reply, &body);
    if (reply)
        reply->deleteLater();
    qDebug().noquote() << body;
    stopDone.Set();
}

void ProtocolCubiioWorker::uploadFile(QByteArray filename, const QByteArray& fileData)
{
    // Cleared first so that a missing connection, which returns early, does not leave the result
    // of the previous upload standing.
    uploadResult = false;
    if (!http)
        return;
    QNetworkReply* reply = http->PostFile("upload", filename, fileData);
    QByteArray body;
    uploadResult = Succeeded(reply, &body);
    if (reply)
        reply->deleteLater();
    qDebug().noquote() << "Upload" << body;
}

// The file name is the one item that varies; the rest are fixed, so each stored file is run with
// the same settings.
QMap<QByteArray, QByteArray> ProtocolCubiioWorker::RunQuery(const QByteArray& filename)
{
    return {{"dz", "0"},     {"height", "0"},   {"name", filename}, {"offset_x", "0"},
            {"offset_y", "0"}, {"ref_x", "0"},  {"ref_y", "0"},     {"repeat", "1"},
            {"rotate", "0"}, {"rp", "100"},     {"rs", "100"},      {"scale", "1"}};
}

void ProtocolCubiioWorker::executeFile(QByteArray filename)
{
    QNetworkReply* reply = Get("g-v", RunQuery(filename));
    QByteArray body;
    executeResult = Succeeded(reply, &body);
    if (reply)
        reply->deleteLater();
    qDebug().noquote() << "ExecuteLaserFile" << body;
}

// An empty file name still sends the "file" item, because the query map holds one entry, and so
// does not turn into the bare request that deleteAllFiles sends. Both share deleteDone and
// deleteResult, so one deletion must be finished and read before the next.
void ProtocolCubiioWorker::deleteFile(QByteArray filename)
{
    deleteDone.Reset();
    QNetworkReply* reply = Get("delete-uploads", {{"file", filename}});
    QByteArray body;
    deleteResult = Succeeded(reply, &body);
    if (reply)
        reply->deleteLater();
    qDebug().noquote() << "Deletion" << filename << body;
    deleteDone.Set();
}

void ProtocolCubiioWorker::deleteAllFiles()
{
    deleteDone.Reset();
    QNetworkReply* reply = Get("delete-uploads");
    QByteArray body;
    deleteResult = Succeeded(reply, &body);
    if (reply)
        reply->deleteLater();
    qDebug().noquote() << "Deletion all" << body;
    deleteDone.Set();
}

// Takes two forms, told apart by the first byte: markup such as <ul><li>a.gc</li></ul>, or a JSON
// object such as {"value":["a.gc"]}. A true result with no names means an empty device, which
// callers must keep apart from false.
bool ProtocolCubiioWorker::ReadListing(const QByteArray& body, QVector<StoredFileEntry>& names)
{
    names.clear();
    if (body.startsWith('<')) {
        QXmlStreamReader xml(body);
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("ul"))
            return false;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("li")) {
                xml.skipCurrentElement();
                continue;
            }
            // Checked before appending, so exactly kMaxFiles names pass and one more rejects the
            // whole listing instead of cutting it short.
            if (names.size() >= kMaxFiles) {
                qWarning() << "The device lists more than" << kMaxFiles << "files: the listing is not taken";
                names.clear();
                return false;
            }
            StoredFileEntry entry;
            // An element nested inside the item raises a reader error here, which the check after
            // the loop turns into a rejected listing.
            entry.name = xml.readElementText();
            names.append(entry);
        }
        if (xml.hasError()) {
            qWarning().noquote() << "The device's file list is not readable:" << xml.errorString();
            names.clear();
            return false;
        }
        return true;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    // An object without "value" is a valid empty listing if its msgCode is 0; with another code,
    // or none, it is refused.
    if (!object.contains(QStringLiteral("value")))
        return object.contains(QStringLiteral("msgCode")) && object.value(QStringLiteral("msgCode")) == QJsonValue(0);
    const QJsonArray array = object.value(QStringLiteral("value")).toArray();
    if (array.size() > kMaxFiles) {
        qWarning() << "The device lists" << array.size() << "files, more than" << kMaxFiles
                   << ": the listing is not taken";
        return false;
    }
    for (const QJsonValue& element : array) {
        StoredFileEntry entry;
        entry.name = element.toString();
        names.append(entry);
    }
    return true;
}

void ProtocolCubiioWorker::getFiles(bool)
{
    // Emptied before the request, so every early return leaves an empty list marked invalid rather
    // than names from an earlier call.
    files.clear();
    filesValid = false;
    QNetworkReply* reply = Get("list-uploads");
    if (!reply)
        return;
    const QByteArray body = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    // The log gets at most the first 4096 bytes, as a long listing would flood it; parsing uses
    // the full body.
    qDebug().noquote() << "List Uploads:" << body.left(4096);
    if (failed)
        return;
    filesValid = ReadListing(body, files);
    if (!filesValid)
        files.clear();
}
