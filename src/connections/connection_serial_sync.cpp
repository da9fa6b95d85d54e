/*
 * Moves bytes straight between the caller and a QSerialPort, with no ring in between, so each call
 * does its own waiting on the device. Open() fills port and portInfo and sets connected last;
 * Shutdown() undoes all three, and closing, reconnecting and destruction go through it. Reading is
 * also where a lost device is noticed: Read() then closes the connection, and IsOpen() turns
 * false. Timeout errors left behind by the short waits are cleared along the way, since they only
 * mean that nothing happened in time.
 */
#include "connections/connection_serial_sync.h"

#include "connections/connectiontrace.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSerialPort>
#include <QThread>

Connection_Serial_Sync::Connection_Serial_Sync() = default;

Connection_Serial_Sync::~Connection_Serial_Sync()
{
    Shutdown();
}

void Connection_Serial_Sync::Open()
{
    if (port)
        return;
    connected = false;
    SerialPortEntry opened;
    // With both callbacks empty nothing can stop the search early, and the false leaves the
    // port-open-failed flag alone; the caller learns of a failure from IsOpen().
    if (SearchPort(port, opened, {}, {}, false) != SearchResult::Opened)
        return;
    portInfo = std::make_unique<SerialPortEntry>(opened);
    const int rest = ResetRestMs();
    FinishPort(*port, [rest] { QThread::msleep(static_cast<unsigned long>(rest)); });
    connected = true;
}

// The timeout goes unused: Open() runs the whole search, and the rest if one is due, before it
// returns, so the result is final by then.
bool Connection_Serial_Sync::OpenAndWait(int)
{
    Open();
    return connected;
}

void Connection_Serial_Sync::Shutdown()
{
    if (port) {
        // The loop below runs only on no error or a timeout, so an older error would skip the
        // draining.
        port->clearError();
        // Bounded so that a port held back by its handshake lines cannot hang the caller.
        while (port->isOpen()
               && (port->error() == QSerialPort::NoError || port->error() == QSerialPort::TimeoutError)
               && port->bytesToWrite() > 0) {
            // The limit counts for each wait, not for the whole drain: a port that sends nothing
            // for 2 s loses what is left.
            if (!port->waitForBytesWritten(2000))
                break;
        }
        port.reset();
    }
    portInfo.reset();
    connected = false;
}

void Connection_Serial_Sync::Close()
{
    Shutdown();
}

void Connection_Serial_Sync::CloseGracefully()
{
    WaitForPendingWrites(1000);
    Shutdown();
}

void Connection_Serial_Sync::Reconnect()
{
    Close();
    Open();
}

int Connection_Serial_Sync::Write(const char* data, int length)
{
    if (!port || length <= 0)
        return 0;
    int done = 0;
    while (done < length) {
        const qint64 written = port->write(data + done, length - done);
        if (written < 0)
            break;
        done += static_cast<int>(written);
        // There is no event loop to rely on here, so this wait is what pushes the buffered bytes
        // out. The result of Write() counts bytes the port accepted, which may not all have left
        // yet.
        port->waitForBytesWritten(15);
        if (port->error() == QSerialPort::TimeoutError)
            port->clearError();
    }
    if (done > 0 && ConnectionTracing()) // the data text is built only for the trace
        ConnectionTrace(QStringLiteral("O:") + TraceData(data, done));
    return done;
}

void Connection_Serial_Sync::ClearInput()
{
    if (port)
        port->flush();
}

void Connection_Serial_Sync::WaitForPendingWrites(int timeoutMs)
{
    if (!port)
        return;
    if (port->error() == QSerialPort::TimeoutError)
        port->clearError();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && port->isOpen()) {
        const QSerialPort::SerialPortError error = port->error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
            break;
        if (port->bytesToWrite() == 0)
            break;
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        // Time passes between the loop test and this point, so left can reach 0 or -1, and Qt
        // takes -1 as no limit at all; the floor of 1 ms keeps the wait bounded.
        if (!port->waitForBytesWritten(std::max(1, left)))
            break;
    }
}

// Needs a port. A timeout is cleared and passes as good; other errors stay set on the port, so a
// later check reports them again.
bool Connection_Serial_Sync::CheckReadError()
{
    const QSerialPort::SerialPortError error = port->error();
    if (error == QSerialPort::NoError)
        return true;
    if (error == QSerialPort::TimeoutError) {
        port->clearError();
        return true;
    }
    const char* name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    qWarning().noquote() << "Serial read error:" << (name ? name : "?") << port->errorString();
    return false;
}

bool Connection_Serial_Sync::Read(QByteArray& buffer)
{
    if (!connected || !port)
        return false;
    qint64 n = port->bytesAvailable();
    if (n == 0) {
        port->waitForReadyRead(1);
        n = port->bytesAvailable();
        if (n == 0) {
            // A lost device shows here first (a hung-up line reads nothing
            // and reports an error, or its node is gone): close so that the
            // caller sees it.
            if (!CheckReadError()) {
                Close();
            } else if (portInfo && portInfo->systemLocation.startsWith(QLatin1Char('/'))
                       && !QFileInfo::exists(portInfo->systemLocation)) {
                qWarning().noquote() << "Serial read error: device gone:" << portInfo->systemLocation;
                Close();
            }
            return false;
        }
    }
    // Checked before the bytes are taken: on an error the close drops what was still buffered.
    if (!CheckReadError()) {
        Close();
        return false;
    }
    const int oldSize = buffer.size();
    buffer.resize(oldSize + static_cast<int>(n));
    const qint64 got = port->read(buffer.data() + oldSize, n);
    // A failed read gives -1, which counts as 0 here. With 10 old bytes and 5 announced, a read of
    // 3 leaves 13 and a failed one leaves 10.
    buffer.resize(oldSize + static_cast<int>(std::max<qint64>(got, 0)));
    if (!CheckReadError())
        return false;
    if (got > 0 && ConnectionTracing())
        ConnectionTrace(QStringLiteral("  I:") + TraceData(buffer.constData() + oldSize, static_cast<int>(got)));
    return got > 0;
}

// Callers check port first. A waitMs of 0 only polls.
bool Connection_Serial_Sync::ByteAvailable(int waitMs)
{
    if (port->bytesAvailable() > 0)
        return true;
    port->waitForReadyRead(waitMs);
    if (port->error() == QSerialPort::TimeoutError)
        port->clearError();
    return port->bytesAvailable() > 0;
}

// Appends without clearing line, and true does not promise a whole line: with "ok" waiting and no
// newline yet, it adds two bytes and returns true.
bool Connection_Serial_Sync::ReadLine(QByteArray& line)
{
    if (!connected || !port || !ByteAvailable(0))
        return false;
    while (connected) {
        if (!ByteAvailable(0))
            break;
        char c = 0;
        if (port->read(&c, 1) != 1)
            break;
        line.append(c);
        if (c == '\n')
            break;
    }
    return connected;
}

bool Connection_Serial_Sync::ReadLineWait(QByteArray& line, int timeoutMs)
{
    if (!connected || !port)
        return false;
    line.clear();
    QElapsedTimer timer;
    timer.start();
    while (connected && timer.elapsed() < timeoutMs) {
        // Waits in slices of 1 ms so that the total time is checked often. When it runs out, a
        // partial line is still returned as true; the caller tells it by the missing newline.
        if (!ByteAvailable(1))
            continue;
        char c = 0;
        if (port->read(&c, 1) == 1) {
            line.append(c);
            if (c == '\n')
                break;
        }
    }
    return !line.isEmpty();
}
