/*
 * Drives a device that takes whole files over HTTP instead of a G-code stream. Start builds one
 * worker on its own thread, and the methods here turn calls into signals which that worker
 * handles. Uploading, starting and listing files block inside the emit; pause, resume, stop,
 * position and delete requests reset an event, emit and wait for a limited time; moves and homing
 * are sent without waiting. Results come back through fields of the worker. ConfigureConnection
 * has to come before Start, and the destructor has to end the thread before the object goes.
 */
#include "gcode/protocol_cubiio.h"

#include "connections/connection_http_sync.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "gcode/devicefilename.h"
#include "gcode/protocol_gcode_thread.h"
#include "gcode/protocolcubiioworker.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {

// StartJob uploads under this name, and UploadFile falls back on it when the document has no job
// file name.
const QByteArray kJobFile = QByteArrayLiteral("kestrelux.txt");
constexpr int kThreadPollMs = 20;
constexpr int kQuitWaitMs = 200;

} // namespace

Protocol_Cubiio::Protocol_Cubiio()
{
    S_Scale = 255.0f;
    EnableUserFinish = false;
    RelativeZOnly = false;
}

Protocol_Cubiio::~Protocol_Cubiio()
{
    if (!workerThread)
        return;
    qDebug() << "Shutdown requested";
    if (worker)
        worker->shuttingDown = true;
    workerThread->quit();
    // A busy worker gets 200 ms to finish its request before it is cut off.
    workerThread->wait(kQuitWaitMs);
    // A request the worker is blocked in ends now instead of at its time-out.
    if (http)
        http->abort();
    // quit() takes effect only once the worker is back in its event loop, and a call already
    // queued there may open another request after the first abort, so both are repeated every 20
    // ms until the thread has ended.
    while (!workerThread->isFinished()) {
        workerThread->quit();
        if (http)
            http->abort();
        QThread::msleep(kThreadPollMs);
    }
    // The worker is not deleted here: Start tied its deleteLater to the thread's finished signal,
    // so only the pointer is cleared.
    delete workerThread;
    workerThread = nullptr;
    worker = nullptr;
}

QString Protocol_Cubiio::GetName() { return QStringLiteral("Cubiio 2"); }

bool Protocol_Cubiio::GetTCPPort(quint16& port)
{
    port = 80;
    return true;
}

void Protocol_Cubiio::ConfigureConnection(Connection* newConnection)
{
    qDebug() << "Setting Cubiio connection to" << newConnection;
    connection = newConnection;
    // Any other kind of connection leaves http null, which Start refuses. Start hands this pointer
    // to the worker once, when it creates it.
    http = connection && connection->GetTypeKey() == kConnHTTP ? qobject_cast<Connection_HTTP_Sync*>(connection)
                                                                : nullptr;
}

// The device is reached only over HTTP: without that connection there is
// nothing for the worker to talk through, and the protocol stays inert.
bool Protocol_Cubiio::Start()
{
    if (!connection)
        return false;
    if (!http) {
        qWarning() << "Cubiio needs the HTTP connection; the configured one is of another kind";
        return false;
    }
    // A second call keeps the running worker and reports success, so there is never more than one
    // thread.
    if (workerThread)
        return true;
    LoadSettings();
    qDebug() << "Cubiio init";
    workerThread = new QThread(this);
    workerThread->setObjectName(QStringLiteral("Cubiio Worker Thread"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    worker = new ProtocolCubiioWorker;
    worker->http = http;
    worker->moveToThread(workerThread);
    connect(workerThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &Protocol_Cubiio::positionDataNeeded, worker, &ProtocolCubiioWorker::fetchPosition);
    connect(this, &Protocol_Cubiio::homeMachine, worker, &ProtocolCubiioWorker::homeMachine);
    connect(this, &Protocol_Cubiio::moveNeeded, worker, &ProtocolCubiioWorker::move);
    connect(this, &Protocol_Cubiio::pauseMachine, worker, &ProtocolCubiioWorker::pauseMachine);
    connect(this, &Protocol_Cubiio::resumeMachine, worker, &ProtocolCubiioWorker::resumeMachine);
    connect(this, &Protocol_Cubiio::stopMachine, worker, &ProtocolCubiioWorker::stopMachine);
    // The blocking connection holds the emitter until the slot has returned, so the result fields
    // can be read on the next line. Emitting such a signal from the worker's own thread would
    // deadlock.
    connect(this, &Protocol_Cubiio::uploadFile, worker, &ProtocolCubiioWorker::uploadFile,
            Qt::BlockingQueuedConnection);
    connect(this, &Protocol_Cubiio::executeFile, worker, &ProtocolCubiioWorker::executeFile,
            Qt::BlockingQueuedConnection);
    connect(this, &Protocol_Cubiio::deleteFile, worker, &ProtocolCubiioWorker::deleteFile);
    connect(this, &Protocol_Cubiio::deleteAllFiles, worker, &ProtocolCubiioWorker::deleteAllFiles);
    connect(this, &Protocol_Cubiio::getFiles, worker, &ProtocolCubiioWorker::getFiles, Qt::BlockingQueuedConnection);
    workerThread->start(QThread::InheritPriority);
    return true;
}

std::unique_ptr<Protocol_GCode_Thread> Protocol_Cubiio::CreateStreamThread() { return nullptr; }

// Tells only that the worker exists, not that the device answers; IsConnected adds that. The
// checks below test this first because worker is null before Start.
bool Protocol_Cubiio::Running() const { return workerThread && worker; }

bool Protocol_Cubiio::IsConnected() { return Running() && worker->connected.load(); }
bool Protocol_Cubiio::IsJobRunning() { return Running() && worker->isBusy.load(); }
bool Protocol_Cubiio::CanSend() { return IsConnected() && worker->isReady.load(); }
bool Protocol_Cubiio::IsPaused() { return IsConnected() && worker->isPause.load(); }

float Protocol_Cubiio::GetJobProgress()
{
    if (!IsConnected())
        return -1.0f;
    // A value up to 1 is taken as a fraction: 0.4 stays 0.4, 40 becomes 0.4, and 150 becomes 1.5
    // and is held at 1.
    float value = worker->progress.load();
    // Unconfirmed: the device's scale is its own; above 1 it can only be
    // percent.
    if (value > 1.0f)
        value /= 100.0f;
    return value > 1.0f ? 1.0f : value;
}

float Protocol_Cubiio::GetElapsedSeconds() { return -1.0f; }
float Protocol_Cubiio::GetRemainingSeconds() { return -1.0f; }

bool Protocol_Cubiio::Pause()
{
    if (!IsConnected() || !worker->isBusy.load() || worker->isPause.load())
        return false;
    // The reset has to precede the emit: the worker may finish before Wait is reached, and a later
    // reset would wipe out its answer. commandResult is read only if the wait succeeded. Resume
    // and Stop follow the same order.
    worker->pauseDone.Reset();
    emit pauseMachine();
    return worker->pauseDone.Wait(kCommandWaitMs) && worker->commandResult;
}

bool Protocol_Cubiio::Resume()
{
    if (!IsConnected() || !worker->isBusy.load() || !worker->isPause.load())
        return false;
    worker->resumeDone.Reset();
    emit resumeMachine();
    return worker->resumeDone.Wait(kCommandWaitMs) && worker->commandResult;
}

bool Protocol_Cubiio::Stop()
{
    if (!IsConnected() || !worker->isBusy.load())
        return false;
    worker->stopDone.Reset();
    emit stopMachine();
    return worker->stopDone.Wait(kCommandWaitMs) && worker->commandResult;
}

bool Protocol_Cubiio::QueryPosition(float& x, float& y, float&, float&)
{
    if (!IsConnected())
        return false;
    worker->positionDone.Reset();
    emit positionDataNeeded();
    if (!worker->positionDone.Wait(kCommandWaitMs) || !worker->positionValid)
        return false;
    const float width = deviceProfile ? deviceProfile->Width : 0.0f;
    const float height = deviceProfile ? deviceProfile->Height : 0.0f;
    // The device's axes run opposite to the plan's, so both are mirrored: on a 300 wide bed a
    // reported 20 becomes 280. Without a profile the size counts as 0 and the result is the
    // negated position. The last two arguments are left untouched.
    x = width - worker->posX;
    y = height - worker->posY;
    return true;
}

bool Protocol_Cubiio::SetUserOriginHere()
{
    float x = 0, y = 0, z = 0, a = 0;
    // If the position can't be read, the old origin stays both in memory and in the profile.
    if (!QueryPosition(x, y, z, a))
        return false;
    UserOriginX = x;
    UserOriginY = y;
    if (deviceProfile) {
        deviceProfile->SetFloat(QStringLiteral("UserOriginX"), x);
        deviceProfile->SetFloat(QStringLiteral("UserOriginY"), y);
    }
    return true;
}

bool Protocol_Cubiio::ClearUserOrigin()
{
    UserOriginX = UserOriginY = 0.0f;
    if (deviceProfile) {
        deviceProfile->SetFloat(QStringLiteral("UserOriginX"), 0.0f);
        deviceProfile->SetFloat(QStringLiteral("UserOriginY"), 0.0f);
    }
    return true;
}

bool Protocol_Cubiio::SetFinishPositionHere()
{
    float x = 0, y = 0, z = 0, a = 0;
    if (!QueryPosition(x, y, z, a))
        return false;
    UserFinishX = x;
    UserFinishY = y;
    // Storing a finish position also switches its use on, in memory and in the profile alike.
    EnableUserFinish = true;
    if (deviceProfile) {
        deviceProfile->SetBool(QStringLiteral("EnableUserFinish"), true);
        deviceProfile->SetFloat(QStringLiteral("UserFinishX"), x);
        deviceProfile->SetFloat(QStringLiteral("UserFinishY"), y);
    }
    return true;
}

bool Protocol_Cubiio::MoveTo(float x, float y, float speed, float power, bool absolute)
{
    // True means only that the request was emitted. The worker carries it out later on its own
    // thread, and its outcome is not reported here; Home works the same way.
    emit moveNeeded(x, y, speed, power, absolute);
    return true;
}

bool Protocol_Cubiio::Home()
{
    emit homeMachine();
    return true;
}

QString Protocol_Cubiio::GetFileTypeName() { return QStringLiteral("Cubiio file"); }
QStringList Protocol_Cubiio::GetFileExtension() { return {QStringLiteral("cub"), QStringLiteral("txt")}; }

bool Protocol_Cubiio::CheckedName(const QByteArray& name)
{
    // Problem returns the reason for refusing a name, and an empty text lets the name through.
    const QString problem = DeviceFileName::Problem(QString::fromLocal8Bit(name));
    if (problem.isEmpty())
        return true;
    qWarning().noquote() << "Cubiio file name" << name << "refused:" << problem;
    return false;
}

int Protocol_Cubiio::UploadAndMaybeRun(const QByteArray& name, const QByteArray& data, bool run)
{
    // The name is checked before anything is sent. Being connected is not required here, only a
    // started worker.
    if (!Running() || !CheckedName(name))
        return TransferFailed;
    emit uploadFile(name, data);
    if (!worker->uploadResult) {
        ReportMessage(QStringLiteral("KX: Upload failed"), 2);
        return TransferFailed;
    }
    // A failed start makes the whole call fail although the upload succeeded; nothing here removes
    // the file from the device again.
    if (run && !RunStoredFile(QString::fromLocal8Bit(name))) {
        ReportMessage(QStringLiteral("KX: The device did not start %1").arg(QString::fromLocal8Bit(name)), 2);
        return TransferFailed;
    }
    return TransferDone;
}

int Protocol_Cubiio::StartJob(const QByteArray& data, bool, bool)
{
    // A job is a file upload that is started at once; both flags are ignored.
    return UploadAndMaybeRun(kJobFile, data, true);
}

int Protocol_Cubiio::UploadFile(const QByteArray& data, bool secondFlag, bool run)
{
    QByteArray name;
    AppState* app = AppState::Current();
    if (app && app->document)
        name = app->document->jobFileName;
    // secondFlag goes no further than this log line.
    qDebug() << "UploadLaserFile" << secondFlag << name;
    if (name.isEmpty())
        name = kJobFile;
    return UploadAndMaybeRun(name, data, run);
}

bool Protocol_Cubiio::RunStoredFile(const QString& name)
{
    const QByteArray bytes = name.toLocal8Bit();
    if (!Running() || !CheckedName(bytes))
        return false;
    emit executeFile(bytes);
    return worker->executeResult;
}

bool Protocol_Cubiio::ListFiles(QVector<StoredFileEntry>& files, bool extraInfo)
{
    if (!IsConnected())
        return false;
    emit getFiles(extraInfo);
    // The list is copied even when the worker marks it invalid, so callers must check the return
    // value before using it.
    files = worker->files;
    return worker->filesValid;
}

bool Protocol_Cubiio::DeleteFileNamed(const QString& name)
{
    const QByteArray bytes = name.toLocal8Bit();
    if (!IsConnected() || !CheckedName(bytes))
        return false;
    // Deleting one file and deleting all share this event and deleteResult, so the two must not
    // overlap.
    worker->deleteDone.Reset();
    emit deleteFile(bytes);
    return worker->deleteDone.Wait(kCommandWaitMs) && worker->deleteResult;
}

bool Protocol_Cubiio::DeleteAllFiles()
{
    if (!IsConnected())
        return false;
    worker->deleteDone.Reset();
    emit deleteAllFiles();
    return worker->deleteDone.Wait(kCommandWaitMs) && worker->deleteResult;
}

bool Protocol_Cubiio::SupportsStartFrom() { return false; }
bool Protocol_Cubiio::SupportsUserOrigin() { return false; }
bool Protocol_Cubiio::SupportsFinishPosition() { return false; }
bool Protocol_Cubiio::UsesRelativeZOnly() { return false; }
bool Protocol_Cubiio::JogZ(float, float, float, bool) { return false; }
bool Protocol_Cubiio::SupportsRotarySetup() { return false; }
bool Protocol_Cubiio::GetRotarySettings(bool&, int&, float&, float&) { return false; }
bool Protocol_Cubiio::SetRotarySettings(bool, int, float, float) { return false; }
bool Protocol_Cubiio::IsRotaryEnabled(bool&) { return false; }
bool Protocol_Cubiio::SetRotaryEnabled(bool) { return false; }
// The device's stored files can be listed, run and deleted through the methods above.
bool Protocol_Cubiio::SupportsControllerFiles() { return true; }

// Nothing streams G-code to the device: these have no way there.
bool Protocol_Cubiio::SupportsConsole() { return false; }
bool Protocol_Cubiio::SendRawCommand(const QByteArray&, bool) { return false; }
bool Protocol_Cubiio::SupportsContinuousFrame() { return false; }
bool Protocol_Cubiio::SupportsContinuousJogXY() { return false; }
bool Protocol_Cubiio::SupportsContinuousJogZ() { return false; }
bool Protocol_Cubiio::SupportsContinuousJogA() { return false; }
bool Protocol_Cubiio::SupportsContinuousJog() { return false; }
bool Protocol_Cubiio::SupportsGrblJogCommand() { return false; }
bool Protocol_Cubiio::StartContinuousJog(char, int, float) { return false; }

bool Protocol_Cubiio::ShowFrame(const Rect2&, const JobOutputOptions&, float, float, bool, bool)
{
    qDebug() << "Cubiio: framing has no way to the device";
    return false;
}

bool Protocol_Cubiio::ShowTightFrame(const QVector<Point2>&, const JobOutputOptions&, float, float, bool, bool)
{
    qDebug() << "Cubiio: framing has no way to the device";
    return false;
}

QByteArray Protocol_Cubiio::GetLaserCommand(bool on, bool)
{
    return on ? QByteArrayLiteral("M3\n") : QByteArrayLiteral("M5\n");
}

// Home() does not use this text; it asks the worker instead.
QByteArray Protocol_Cubiio::GetHomeCommand() { return QByteArrayLiteral("G28\n"); }
QByteArray Protocol_Cubiio::GetAbortCommand() { return QByteArray(); }
QByteArray Protocol_Cubiio::GetAirAssistCommand(bool, const CutSetting*) { return QByteArray(); }
