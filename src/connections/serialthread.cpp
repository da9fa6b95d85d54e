#include "connections/serialthread.h"

#include "connections/connection_serial_async.h"
#include "connections/ringbuffer.h"
#include "connections/connectiontrace.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>

namespace {

constexpr int ReadPiece = 1024;
constexpr qint64 kNodeCheckMs = 50;
// How long the thread looks for the reader's answer to replies it just
// handed up before it goes to sleep (see AwaitReaderAnswer).
constexpr int kAnswerLookUs = 100;
// How long a graceful close goes on sending what is queued. A device that
// takes nothing (hung, or holding the line) would keep it for ever; well
// within the owner's wait for the thread, the rest is given up.
constexpr qint64 kDrainBoundMs = 1000;

} // namespace

SerialThread::SerialThread(Connection_Serial_Async* owner_, RingBuffer* receiveRing_, RingBuffer* sendRing_,
                           int writeChunk_)
    : owner(owner_), receiveRing(receiveRing_), sendRing(sendRing_), writeChunk(writeChunk_)
{
}

SerialThread::~SerialThread() = default;

bool SerialThread::SleepUnlessStopped(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The owner sets the wake event together with the stop flag.
    for (qint64 left = ms; left > 0 && !stop.load(); left = ms - timer.elapsed())
        wake.Wait(static_cast<int>(left));
    return !stop.load();
}

void SerialThread::FinishRequest(std::atomic<bool>& request)
{
    if (request.exchange(false))
        NotifyRequestWaiters();
}

void SerialThread::NotifyRequestWaiters()
{
    // Taken so that a waiter between its test and its wait does not miss this.
    { std::lock_guard<std::mutex> lock(requestMutex); }
    requestDone.notify_all();
}

bool SerialThread::WaitForRequestDone(const std::atomic<bool>& request, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(requestMutex);
    return requestDone.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                [&] { return !request.load() || ended.load() || !connected.load(); })
        && !request.load();
}

bool SerialThread::DeviceNodeGone()
{
    if (!portInfo || !portInfo->systemLocation.startsWith(QLatin1Char('/')))
        return false;
    if (!nodeClock.isValid())
        nodeClock.start();
    const qint64 now = nodeClock.elapsed();
    if (nodeCheckedMs >= 0 && now - nodeCheckedMs < kNodeCheckMs)
        return false;
    nodeCheckedMs = now;
    return !QFileInfo::exists(portInfo->systemLocation);
}

void SerialThread::run()
{
    // Allocated once: a pass never allocates.
    const int transferSize = std::max({receiveRing->Capacity(), sendRing->Capacity(), writeChunk, ReadPiece});
    transfer = std::make_unique<char[]>(static_cast<size_t>(transferSize));
    sendRing->SetWake(&wake);

    bool repliesUp = false;
    while (!stop.load()) {
        bool busy = false;
        int n = 0;

        if (!port) {
            if (receiveRing->Count() > 0)
                receiveRing->Clear();
            if (!OpenPort() && !stop.load() && !drainStop.load()) {
                SleepUnlessStopped(250);
                continue;
            }
        }

        if (port && resetRequest.load()) {
            port->setDataTerminalReady(true);
            port->clearError();
            QThread::msleep(200);
            port->setDataTerminalReady(false);
            port->clearError();
            ClosePort();
            resetRequest.store(false);
            continue;
        }

        if (port && !stop.load()) {
            if (port->error() == QSerialPort::ResourceError) {
                qWarning().noquote() << " Serial device became unavailable:" << port->errorString();
                port->clearError();
                LosePort();
                continue;
            }
            if (port->bytesToWrite() == 0) {
                n = sendRing->Count();
                if (n == 0)
                    FinishRequest(flushRequest);
            } else {
                busy = true;
                if (port->waitForBytesWritten(1)) {
                    n = sendRing->Count();
                    if (n == 0 && port->bytesToWrite() == 0)
                        FinishRequest(flushRequest);
                } else if (port->error() == QSerialPort::TimeoutError) {
                    port->clearError();
                }
            }
        }

        if (!port && drainStop.load())
            stop.store(true);

        if (clearInputRequest.load()) {
            if (port) {
                port->flush();
                port->clearError();
            }
            receiveRing->Clear();
            FinishRequest(clearInputRequest);
        }

        if (n > 0 && port && !stop.load()) {
            WriteChunk(n);
            busy = true;
        }

        if (port && drainStop.load()) {
            if (!drainClock.isValid())
                drainClock.start();
            if (port->bytesToWrite() == 0 && sendRing->Count() == 0) {
                stop.store(true);
            } else if (drainClock.elapsed() >= kDrainBoundMs) {
                const qint64 left = port->bytesToWrite() + sendRing->Count();
                qWarning().noquote() << QStringLiteral("Serial close: %1 bytes not taken by the device within %2 ms "
                                                       "were dropped")
                                            .arg(left)
                                            .arg(kDrainBoundMs);
                sendRing->Clear();
                DropPendingOutput();
                stop.store(true);
            } else if (port->bytesToWrite() > 0) {
                port->waitForBytesWritten(10);
            }
        }

        if (n > 0)
            repliesUp = false;
        if (port && ReadPort() > 0) {
            busy = true;
            repliesUp = true;
        }
        // Idle: sleep until the port or the send ring has something, rather
        // than polling; the limit only bounds how late a flag is seen.
        if (!busy) {
            if (repliesUp) {
                repliesUp = false;
                if (AwaitReaderAnswer())
                    continue;
            }
            WaitForActivity(port ? 20 : 1);
        }
    }
    sendRing->SetWake(nullptr);

    if (port && port->bytesToWrite() > 0)
        port->waitForBytesWritten(500);
    ClosePort();
    clearInputRequest.store(false);
    ended.store(true);
    NotifyRequestWaiters();
}

void SerialThread::WriteChunk(int n)
{
    const int m = sendRing->Read(transfer.get(), std::min(writeChunk, n));
    int done = 0;
    while (done < m) {
        const qint64 written = port->write(transfer.get() + done, m - done);
        if (written < 0) {
            qWarning() << " Serial port write error - no data sent";
            LosePort();
            return;
        }
        done += static_cast<int>(written);
        port->waitForBytesWritten(15);
        const QSerialPort::SerialPortError error = port->error();
        if (error == QSerialPort::TimeoutError) {
            port->clearError();
        } else if (error != QSerialPort::NoError) {
            qWarning().noquote() << " Serial write error:" << port->errorString();
            port->clearError();
            LosePort();
            return;
        }
    }
    if (m > 0 && ConnectionTracing()) // the data text is built only for the trace
        ConnectionTrace(QStringLiteral("O:") + owner->TraceData(transfer.get(), m));
}

bool SerialThread::OpenPort()
{
    if (port || stop.load())
        return true;
    connected.store(false);
    SerialPortEntry opened;
    const auto result = owner->SearchPort(
        port, opened, [this] { return stop.load() || drainStop.load(); }, [this] { return stop.load(); }, true);
    if (result == Connection_Serial_Async::SearchResult::Stopped)
        return true;
    if (result == Connection_Serial_Async::SearchResult::Failed) {
        gaveUp.store(true);
        return false;
    }
    portInfo = std::make_unique<SerialPortEntry>(opened);
    writeChunk = owner->WriteChunk();
    if (stop.load()) {
        gaveUp.store(true);
        return false;
    }
    // Without DTR the board may reset on open: give it its rest (a second),
    // but never hold up a stop for it.
    const int rest = owner->ResetRestMs();
    owner->FinishPort(*port, [this, rest] { SleepUnlessStopped(rest); });
    // A (re)opened port starts clean: nothing meant for an earlier
    // connection, and no reply from before, may cross into this one.
    sendRing->Clear();
    receiveRing->Clear();
    connected.store(true);
    return true;
}

bool SerialThread::AwaitReaderAnswer()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kAnswerLookUs);
    while (sendRing->Count() == 0 && !stop.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield(); // the reader may be waiting for this very processor
    return sendRing->Count() > 0;
}

void SerialThread::WaitForActivity(int timeoutMs)
{
    if (!port || port->bytesAvailable() > 0 || sendRing->Count() > 0 || stop.load()) {
        if (!port)
            wake.Wait(timeoutMs);
        return;
    }
    pollfd fds[2] = {{static_cast<int>(port->handle()), short(POLLIN), 0}, {wake.Handle(), short(POLLIN), 0}};
    if (port->bytesToWrite() > 0)
        fds[0].events |= POLLOUT;
    const int n = wake.Handle() >= 0 ? 2 : 1;
    int r;
    do {
        r = ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (n == 2 && (fds[1].revents & POLLIN))
        wake.Clear();
}

int SerialThread::ReadPort()
{
    if (!port) {
        ClosePort();
        return 0;
    }
    // Whatever has arrived is already known to be there (WaitForActivity),
    // so this only moves it into the port's buffer without waiting.
    port->waitForReadyRead(0);
    const qint64 available = port->bytesAvailable();
    if (available == 0) {
        if (port->error() == QSerialPort::TimeoutError)
            port->clearError();
        // The device node went away without an error from the port.
        if (DeviceNodeGone()) {
            qWarning().noquote() << " Serial device became unavailable:" << portInfo->systemLocation;
            LosePort();
        }
        return 0;
    }
    const QSerialPort::SerialPortError error = port->error();
    if (error == QSerialPort::TimeoutError) {
        port->clearError();
    } else if (error == QSerialPort::ResourceError) {
        return 0; // the next pass closes the port
    } else if (error != QSerialPort::NoError) {
        // Logged and cleared: an error left standing would stop every later read.
        qWarning().noquote() << "Serial read error:" << port->errorString();
        port->clearError();
    }
    const qint64 want = std::min<qint64>({available, static_cast<qint64>(receiveRing->FreeRoom()), ReadPiece});
    if (want <= 0)
        return 0;
    const qint64 got = port->read(transfer.get(), want);
    if (got <= 0)
        return 0;
    const int stored = receiveRing->Write(transfer.get(), static_cast<int>(got));
    if (ConnectionTracing())
        ConnectionTrace(QStringLiteral("  I:") + owner->TraceData(transfer.get(), stored));
    return stored;
}

void SerialThread::LosePort()
{
    ClosePort();
    sendRing->Clear();
}

void SerialThread::DropPendingOutput()
{
    // The port's own buffer and the kernel's output queue both.
    if (port && port->isOpen() && !port->clear(QSerialPort::Output))
        port->clearError();
}

void SerialThread::ClosePort()
{
    ConnectionTrace(QStringLiteral("Entering serial port disconnect"));
    if (port) {
        ConnectionTrace(QStringLiteral("Serial non null"));
        if (port->error() == QSerialPort::TimeoutError)
            port->clearError();
        // Bounded: a port held back by its handshake lines must not hold the thread.
        for (int i = 0; i < 20 && port->isOpen() && port->error() == QSerialPort::NoError && port->bytesToWrite() > 0;
             ++i) {
            if (!port->waitForBytesWritten(100))
                break;
        }
        // What still waits would hold the close itself: the kernel lets a
        // serial port's pending output drain for up to half a minute.
        if (port->isOpen() && port->bytesToWrite() > 0)
            DropPendingOutput();
        port.reset();
    }
    portInfo.reset();
    connected.store(false);
    NotifyRequestWaiters(); // a wait for the port's writes ends with it
    ConnectionTrace(QStringLiteral("Finishing serial port disconnect"));
}
