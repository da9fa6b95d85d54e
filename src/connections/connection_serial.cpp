/*
 * Picks a serial port, opens it and readies it for use. SearchPort lists the ports, puts the last
 * one used first and tries those that fit the id filter and the chosen name; OpenOnePort sets up
 * and opens each candidate, and OpenFailureText words a failure for the user. FinishPort works on
 * a port that is already open: it sets the modem lines and throws away early input. The last port
 * name and the error text are shared between threads, so both are read and written under
 * lastPortMutex.
 */
#include "connections/connection_serial.h"

#include "devicecore/connectiontypeinfo.h"
#include "connections/connectiontrace.h"
#include "connections/devicefilter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSerialPort>

#include <cerrno>
#include <unistd.h>

namespace {

QString Hex4(quint16 value)
{
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

Connection_Serial::Connection_Serial() = default;
Connection_Serial::~Connection_Serial() = default;

int Connection_Serial::GetTypeKey() const
{
    return kConnSerial;
}

// Opens nothing and ignores the id filter: one listed port with a serial port's name is enough,
// even if SearchPort would turn it down.
bool Connection_Serial::IsDevicePresent()
{
    for (const SerialPortEntry& port : ListSerialPorts())
        if (IsSerialPortName(port.name))
            return true;
    // Ports the system does not list (pseudo-terminals) count when named.
    return portName.startsWith(QLatin1Char('/')) && QFileInfo::exists(portName);
}

QString Connection_Serial::LastPortName() const
{
    QMutexLocker lock(&lastPortMutex);
    return lastPortName;
}

// The text yields id pairs or a port name. Only later searches see the change; no port is closed
// here.
void Connection_Serial::SetDeviceFilter(const QString& text)
{
    ParseDeviceFilter(text, filterList, portName);
}

QString Connection_Serial::TraceData(const char* data, int length) const
{
    const QByteArray bytes(data, length);
    // In text mode the bytes "ok" are traced as they are, otherwise as "6f 6b".
    return textMode ? QString::fromLatin1(bytes) : QString::fromLatin1(bytes.toHex(' '));
}

bool Connection_Serial::IsNamedPort(const SerialPortEntry& entry) const
{
    // Either form fits in full: "ttyUSB0" matches the name, "/dev/ttyUSB0" the system location.
    // With no name set, no port counts as named, which SearchPort relies on for automatic
    // selection.
    return !portName.isEmpty() && (entry.name == portName || entry.systemLocation == portName);
}

QString Connection_Serial::PortOpenError() const
{
    QMutexLocker lock(&lastPortMutex);
    return portOpenError;
}

void Connection_Serial::SetPortOpenError(const QString& text)
{
    QMutexLocker lock(&lastPortMutex);
    portOpenError = text;
}

QString Connection_Serial::OpenFailureText(const QString& path, int serialPortError, const QString& errorText,
                                           bool accessDenied, const QString& group)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("Connection_Serial", text); };
    QString reason;
    // Tested before the port's own error, because Qt reports PermissionError both for missing
    // rights and for a port that is in use. Joining a group is advised only when the file has one
    // other than root: "dialout" gives "add yourself to the dialout group".
    if (accessDenied) {
        reason = group.isEmpty() || group == QLatin1String("root")
                     ? tr("Permission denied: you may not open this port")
                     : tr("Permission denied: add yourself to the %1 group (and log in again)").arg(group);
    } else if (serialPortError == QSerialPort::DeviceNotFoundError) {
        reason = tr("no such port; is the laser plugged in and switched on?");
    } else if (serialPortError == QSerialPort::PermissionError || serialPortError == QSerialPort::ResourceError) {
        reason = tr("the port is in use by another program");
    } else {
        reason = errorText.isEmpty() ? tr("unknown error") : errorText;
    }
    return tr("Port %1 could not be opened: %2").arg(path, reason);
}

std::unique_ptr<QSerialPort> Connection_Serial::OpenOnePort(const SerialPortEntry& entry, QString* failure)
{
    auto port = std::make_unique<QSerialPort>();
    // The full location also reaches ports outside the usual list, such as "/dev/pts/3", whose
    // bare name would not lead there.
    port->setPortName(entry.systemLocation.isEmpty() ? entry.name : entry.systemLocation);
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    if (hardwareFlow) {
        const bool accepted = port->setFlowControl(QSerialPort::HardwareControl);
        ConnectionTrace(QStringLiteral("HWFlow: %1").arg(accepted ? "accepted" : "refused"));
    } else {
        port->setFlowControl(QSerialPort::NoFlowControl);
    }
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    if (!port->open(QIODevice::ReadWrite)) {
        if (failure) {
            // Qt may give the name back without "/dev/", but the checks on the file below need the
            // full path.
            const QString path = port->portName().startsWith(QLatin1Char('/'))
                                     ? port->portName()
                                     : QStringLiteral("/dev/") + port->portName();
            const QByteArray local = QFile::encodeName(path);
            // errno means something only after access has failed, hence the order. A missing file
            // gives another code than EACCES, and a port that is merely busy passes access, so
            // neither is reported as a lack of rights.
            const bool denied = ::access(local.constData(), R_OK | W_OK) != 0 && errno == EACCES;
            *failure = OpenFailureText(path, port->error(), port->errorString(), denied, QFileInfo(path).group());
        }
        return nullptr;
    }
    return port;
}

void Connection_Serial::FinishPort(QSerialPort& port, const std::function<void()>& sleepWithoutDtr)
{
    // A pseudo-terminal has no modem lines: setting them fails, and the error
    // it leaves would read as a broken port everywhere after this.
    // The failure is logged (a board that needs the line will not answer)
    // and the port used as it is.
    if (dtrEnabled) {
        if (!port.setDataTerminalReady(true))
            qDebug().noquote() << "Could not raise DTR on" << port.portName() << "-" << port.errorString();
        port.clearError();
    } else if (sleepWithoutDtr) {
        sleepWithoutDtr();
    }
    // With hardware flow control the driver runs RTS itself, and Qt refuses to set it by hand.
    if (!hardwareFlow) {
        if (!port.setRequestToSend(true))
            qDebug().noquote() << "Could not raise RTS on" << port.portName() << "-" << port.errorString();
        port.clearError();
    }
    // Drops what arrived before the first command, so that it is not taken for an answer. Reading
    // ends at the first millisecond of silence, or after 64 rounds if the device keeps sending.
    QByteArray discarded;
    for (int i = 0; i < 64 && port.waitForReadyRead(1); ++i)
        discarded += port.readAll();
    discarded += port.readAll();
    // The silent wait that ends the loop leaves a time-out error, which is expected. Other errors
    // stay set for the caller to see.
    if (port.error() == QSerialPort::TimeoutError)
        port.clearError();
    if (!discarded.isEmpty())
        ConnectionTrace(QStringLiteral(" II:") + TraceData(discarded.constData(), discarded.size()));
}

// On Opened, `port` holds the open port and `opened` its entry. Stopped means stopNow asked for
// the end; Failed covers abortPass as well as no port having opened. Either callback may be empty.
// markNamedFailure decides whether the stored error text and flag are touched at all.
Connection_Serial::SearchResult Connection_Serial::SearchPort(std::unique_ptr<QSerialPort>& port,
                                                              SerialPortEntry& opened,
                                                              const std::function<bool()>& abortPass,
                                                              const std::function<bool()>& stopNow,
                                                              bool markNamedFailure)
{
    if (filterList.empty())
        ConnectionTrace(QStringLiteral("Any ID allowed"));
    for (quint32 entry : filterList)
        ConnectionTrace(QStringLiteral("Allowed VID: %1 PID: %2").arg(Hex4(entry >> 16), Hex4(entry & 0xFFFF)));
    if (!portName.isEmpty())
        ConnectionTrace(QStringLiteral("Looking for port: ") + portName);

    QList<SerialPortEntry> ports = ListSerialPorts();
    // A port the user named is opened by its path even when it is not listed.
    if (!portName.isEmpty()) {
        bool listed = false;
        for (const SerialPortEntry& entry : ports)
            listed = listed || IsNamedPort(entry);
        const QString path = portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
        // The search still goes on after this, but skips every port, since none bears the name,
        // and ends in Failed.
        if (!listed && !QFileInfo::exists(path) && markNamedFailure) {
            // A path the user typed that leads nowhere says so.
            SetPortOpenError(OpenFailureText(path, QSerialPort::DeviceNotFoundError, QString(), false, QString()));
            portOpenFailed.store(true);
        }
        if (!listed && QFileInfo::exists(path)) {
            SerialPortEntry entry;
            entry.systemLocation =
                portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
            // Keeps what follows the last slash: "/dev/pts/3" gets the name "3".
            entry.name = entry.systemLocation.mid(entry.systemLocation.lastIndexOf(QLatin1Char('/')) + 1);
            entry.unlisted = true;
            ports.append(entry);
        }
    }
    // A reconnect tries the port that worked last before the others, which keep their order. The
    // filter and name checks still apply to it.
    const QString last = LastPortName();
    if (!last.isEmpty()) {
        for (int i = 0; i < ports.size(); ++i) {
            if (ports[i].name == last || ports[i].systemLocation == last) {
                ports.move(i, 0);
                break;
            }
        }
    }

    // The filter is the outer loop, so its order outranks that of the ports: the second id pair is
    // tried only after the first has been held against every port. An empty filter still needs one
    // pass.
    const int passes = filterList.empty() ? 1 : static_cast<int>(filterList.size());
    for (int pass = 0; pass < passes; ++pass) {
        if (abortPass && abortPass())
            return SearchResult::Failed;
        // A zero half accepts any id: 0x04030000 takes every product of vendor 0x0403, and the 0
        // of an empty filter takes all ports.
        const quint32 filter = filterList.empty() ? 0 : filterList[static_cast<size_t>(pass)];
        const quint16 vendorId = static_cast<quint16>(filter >> 16);
        const quint16 productId = static_cast<quint16>(filter & 0xFFFF);
        for (const SerialPortEntry& entry : ports) {
            if (stopNow && stopNow())
                return SearchResult::Stopped;
            const bool named = IsNamedPort(entry);
            // An unlisted port's ids are unknown and cannot be checked.
            if (!entry.unlisted) {
                if ((productId != 0 && entry.productId != productId) || (vendorId != 0 && entry.vendorId != vendorId))
                    continue;
            }
            // The name rule keeps automatic selection to real serial ports;
            // a port the user named is the user's choice.
            if (!named && !IsSerialPortName(entry.name))
                continue;
            ConnectionTrace(QStringLiteral("-- candidate port PID %1 VID %2").arg(Hex4(entry.productId), Hex4(entry.vendorId)));
            ConnectionTrace(QStringLiteral("    mfr: ") + entry.manufacturer);
            ConnectionTrace(QStringLiteral("    prod:") + entry.description);
            ConnectionTrace(QStringLiteral("    name:") + entry.name);
            // With a name set, other ports are traced as candidates but not opened.
            if (!portName.isEmpty()) {
                if (!named)
                    continue;
                ConnectionTrace(QStringLiteral(" - found matching port name"));
            }
            ConnectionTrace(QStringLiteral("Found port: PID %1 VID %2").arg(Hex4(entry.productId), Hex4(entry.vendorId)));
            ConnectionTrace(QStringLiteral("Manufacturer: ") + entry.manufacturer);
            ConnectionTrace(QStringLiteral("Product: ") + entry.description);
            ConnectionTrace(QStringLiteral("Name: ") + entry.name);
            QString failure;
            port = OpenOnePort(entry, &failure);
            if (port) {
                qInfo() << "Port open succeeded";
                {
                    // The lock ends with this block because SetPortOpenError below takes the same
                    // mutex and would otherwise deadlock.
                    QMutexLocker lock(&lastPortMutex);
                    lastPortName = entry.name;
                }
                if (markNamedFailure) {
                    portOpenFailed.store(false);
                    SetPortOpenError(QString());
                }
                opened = entry;
                return SearchResult::Opened;
            }
            ConnectionTrace(QStringLiteral("Port open failed"));
            // Only a port the user named leaves an error; a failed automatic candidate just gives
            // way to the next. The text is stored before the flag, so whoever sees the flag finds
            // the reason.
            if (markNamedFailure && named) {
                SetPortOpenError(failure);
                portOpenFailed.store(true);
            }
        }
    }
    return SearchResult::Failed;
}
