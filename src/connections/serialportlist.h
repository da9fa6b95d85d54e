#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QSerialPortInfo;

// One serial port as the system lists it.
struct SerialPortEntry
{
    QString name;            // "ttyUSB0"
    QString systemLocation;  // "/dev/ttyUSB0"; the path the port is opened by
    quint16 vendorId = 0;    // 0 when unknown
    quint16 productId = 0;   // 0 when unknown
    QString manufacturer;
    QString description;
    // The port's stable name: its link under /dev/serial/by-id
    // ("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"); empty when it has none
    // (built-in and virtual ports).
    QString stableName;
    // A port the user named that the system does not list (a pseudo-terminal,
    // a node the enumeration misses): its ids are unknown.
    bool unlisted = false;

    static SerialPortEntry FromInfo(const QSerialPortInfo& info);
};

// The process-wide port-list state. The main window clears the exclude-file
// flag when it rebuilds its port list, and sets the show-excluded flag from
// its "show excluded ports" action; the hooks let it connect the list to the
// preferences and tests give a list of their own.
struct SerialPortListState
{
    std::atomic<bool> excludeFileChecked{false};
    std::atomic<bool> showExcluded{false};

    // The system's ports; QSerialPortInfo::availablePorts when empty.
    std::function<QList<SerialPortEntry>()> source;
    // The excluded port names: the preference "SerialPortExcludes" of the
    // application's preferences when these are empty, else a list of our own.
    std::function<QStringList()> readExcludes;
    std::function<void(const QStringList&)> writeExcludes;
    // Folder that may hold "PortExclude.txt"; the settings folder when empty.
    std::function<QString()> settingsFolder;

    // Serialises the exclude import and the reads of the list: the list is
    // read by the main thread and by serial threads searching for their port.
    QMutex mutex;
    QStringList ownExcludes;
};

SerialPortListState& SerialPortLists();

// The link names under `byIdFolder` (/dev/serial/by-id) by the device node
// each leads to: the stable names of the USB serial ports.
QHash<QString, QString> StableSerialPortNames(const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

// True for a port built into the computer (ttyS*, no USB ids): a laser is
// almost never on one, so the program never picks it on its own.
bool IsBuiltInSerialPort(const SerialPortEntry& port);

// True for the device names that are serial ports a machine can hang on:
// ttyUSB*, ttyACM*, ttyS*, rfcomm* (a path is judged by its file name).
bool IsSerialPortName(const QString& name);

// The usable serial ports in the system's order: without the excluded ones
// unless they are shown. Imports "PortExclude.txt" once (see the flag).
QList<SerialPortEntry> ListSerialPorts();

// Filter pair: a zero half accepts any id.
struct DeviceFilterPair
{
    quint16 productId = 0;
    quint16 vendorId = 0;
};
bool SerialPortMatchesFilter(const SerialPortEntry& port, DeviceFilterPair pair);

// Serial numbers of the attached FTDI devices (libftdi1); empty on failure.
QStringList ListFtdiSerialNumbers();
