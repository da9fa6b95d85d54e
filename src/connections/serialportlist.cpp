/*
 * Lists the serial ports a user may pick, and the serial numbers of attached FTDI devices.
 * ListSerialPorts() takes the ports from the source hook or from Qt, imports the exclude file
 * while the flag is clear, and drops the excluded names. The exclude list lives in one of three
 * places, tried in order: the hooks, the application's preferences, a list in the shared state.
 * The state's mutex covers the import and the reading of the excludes, but not the enumeration.
 */
#include "connections/serialportlist.h"

#include "connections/connectiontrace.h"
#include "foundation/appstate.h"
#include "foundation/regularfile.h"
#include "platform/folders.h"
#include "services/preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSerialPortInfo>

#include <ftdi.h>

SerialPortEntry SerialPortEntry::FromInfo(const QSerialPortInfo& info)
{
    SerialPortEntry entry;
    entry.name = info.portName();
    entry.systemLocation = info.systemLocation();
    entry.vendorId = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
    entry.productId = info.hasProductIdentifier() ? info.productIdentifier() : 0;
    entry.manufacturer = info.manufacturer();
    entry.description = info.description();
    return entry;
}

SerialPortListState& SerialPortLists()
{
    static SerialPortListState state;
    return state;
}

bool IsSerialPortName(const QString& name)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole name; "/dev/ttyUSB0"
    // becomes "ttyUSB0".
    const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS", "rfcomm"})
        if (base.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

QHash<QString, QString> StableSerialPortNames(const QString& byIdFolder)
{
    QHash<QString, QString> names;
    const QDir folder(byIdFolder);
    // Links to device nodes count as system entries, so QDir::System is needed to see them.
    // Sorting by name makes the choice below repeatable.
    for (const QFileInfo& link : folder.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString node = link.canonicalFilePath();
        // A link that leads nowhere has an empty canonical path and is skipped. When two links
        // lead to one node, the first by name wins.
        if (!node.isEmpty() && !names.contains(node))
            names.insert(node, link.fileName());
    }
    return names;
}

bool IsBuiltInSerialPort(const SerialPortEntry& port)
{
    const QString base = port.name.mid(port.name.lastIndexOf(QLatin1Char('/')) + 1);
    return port.vendorId == 0 && port.productId == 0 && base.startsWith(QLatin1String("ttyS"));
}

namespace {

QList<SerialPortEntry> SystemPorts(SerialPortListState& state)
{
    // Entries from the hook are passed on as they are, so a source that wants stable names must
    // fill them in itself.
    if (state.source)
        return state.source();
    QList<SerialPortEntry> ports;
    const QHash<QString, QString> stable = StableSerialPortNames();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry = SerialPortEntry::FromInfo(info);
        // The stable names are keyed by resolved path, so the port's location is resolved too; if
        // that fails, the location itself is looked up.
        const QString node = QFileInfo(entry.systemLocation).canonicalFilePath();
        entry.stableName = stable.value(node.isEmpty() ? entry.systemLocation : node);
        ports.append(entry);
    }
    return ports;
}

// The preference "SerialPortExcludes" of the application's preferences, or
// the list of our own while there are none (tools, tests).
QStringList* PreferenceExcludes()
{
    AppState* app = AppState::Current();
    return app && app->preferences ? &app->preferences->SerialPortExcludes : nullptr;
}

QStringList ReadExcludes(SerialPortListState& state)
{
    // WriteExcludes() tries its places in the same order. Set both hooks or neither, or reads and
    // writes go to different lists.
    if (state.readExcludes)
        return state.readExcludes();
    if (QStringList* list = PreferenceExcludes())
        return *list;
    return state.ownExcludes;
}

void WriteExcludes(SerialPortListState& state, const QStringList& list)
{
    if (state.writeExcludes)
        state.writeExcludes(list);
    else if (QStringList* preference = PreferenceExcludes())
        *preference = list;
    else
        state.ownExcludes = list;
}

QString SettingsFolder(SerialPortListState& state)
{
    return state.settingsFolder ? state.settingsFolder() : GetSettingsFolder();
}

// Appends the lines of "PortExclude.txt" that are not excluded yet, then moves
// the file out of the way so that it is imported once.
void ImportExcludeFile(SerialPortListState& state)
{
    const QString path = SettingsFolder(state) + QStringLiteral("/PortExclude.txt");
    if (!QFileInfo::exists(path))
        return;
    // Only a regular file, opened without waiting; anything else is left
    // where it is.
    const QString refusal = RegularFile::Refusal(path);
    // Returning here skips the rename below, so a refused file is met again whenever the flag is
    // cleared.
    if (!refusal.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1 ignored: %2").arg(path, refusal);
        return;
    }
    RegularFile file;
    QString reason;
    if (file.OpenForReading(path, reason)) {
        QStringList excludes = ReadExcludes(state);
        const int before = excludes.size();
        // A port name is short; a huge file is not an exclude list.
        constexpr int MaxLines = 4096;
        int lines = 0;
        while (!file.atEnd() && lines++ < MaxLines) {
            QString line = QString::fromUtf8(file.readLine(1024));
            // The line feed goes first, so that a "\r\n" ending exposes its "\r" to the next test:
            // "ttyS0\r\n" gives "ttyS0".
            if (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // This also drops repeats within the file. The list can only grow here, so comparing
            // sizes afterwards is enough to tell whether it needs writing.
            if (!excludes.contains(line))
                excludes.append(line);
        }
        if (!file.atEnd())
            qWarning().noquote() << QStringLiteral("%1: more than %2 lines; the rest is not read").arg(path).arg(MaxLines);
        file.close();
        if (excludes.size() != before)
            WriteExcludes(state, excludes);
    } else {
        qWarning().noquote() << QStringLiteral("%1: cannot be read: %2").arg(path, reason);
    }
    const QString old = path + QStringLiteral(".old");
    // QFile::rename() does not overwrite, so an earlier ".old" must go first; only the latest one
    // is kept. The file is moved even when it could not be read.
    QFile::remove(old);
    if (!QFile::rename(path, old))
        qWarning().noquote() << QStringLiteral("%1: cannot be renamed to %2").arg(path, old);
}

} // namespace

QList<SerialPortEntry> ListSerialPorts()
{
    SerialPortListState& state = SerialPortLists();
    QList<SerialPortEntry> ports = SystemPorts(state);

    // The exclude and folder hooks run with this mutex held, so they must not call
    // ListSerialPorts(), which would lock it again and hang.
    QMutexLocker lock(&state.mutex);
    if (!state.excludeFileChecked.load()) {
        ImportExcludeFile(state);
        // Set after one attempt, whether or not a file was found or read; clearing the flag asks
        // for another import.
        state.excludeFileChecked.store(true);
    }
    const QStringList excludes = ReadExcludes(state);
    if (state.showExcluded.load() || excludes.isEmpty())
        return ports;
    ConnectionTrace(QStringLiteral("Excluded ports: ") + excludes.join(QLatin1Char(' ')));
    QList<SerialPortEntry> usable;
    for (const SerialPortEntry& port : ports)
        if (!excludes.contains(port.name))
            usable.append(port);
    return usable;
}

bool SerialPortMatchesFilter(const SerialPortEntry& port, DeviceFilterPair pair)
{
    // A pair with product 0 and vendor 5 takes every product of vendor 5; with both halves 0 only
    // the name test below decides.
    if (pair.productId != 0 && pair.productId != port.productId)
        return false;
    if (pair.vendorId != 0 && pair.vendorId != port.vendorId)
        return false;
    return IsSerialPortName(port.name);
}

QStringList ListFtdiSerialNumbers()
{
    QStringList serials;
    ftdi_context* ftdi = ftdi_new();
    if (!ftdi) {
        qWarning() << "FTDI library could not be initialised";
        return serials;
    }
    ftdi_device_list* devices = nullptr;
    // Vendor and product 0: the FTDI chips' own ids.
    const int count = ftdi_usb_find_all(ftdi, &devices, 0, 0);
    if (count < 0) {
        // The error text belongs to the context, so it is read before ftdi_free().
        qWarning().noquote() << "FTDI device list failed:" << ftdi_get_error_string(ftdi);
    } else {
        qInfo() << "Number of devices is" << count;
        for (ftdi_device_list* d = devices; d; d = d->next) {
            char serial[128] = {};
            // A device whose serial number cannot be read is left out, so the result may be
            // shorter than the logged count.
            if (ftdi_usb_get_strings2(ftdi, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) == 0)
                serials.append(QString::fromLatin1(serial));
        }
        ftdi_list_free(&devices);
    }
    ftdi_free(ftdi);
    return serials;
}
