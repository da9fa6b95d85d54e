/*
 * Scans in a fixed order: FTDI devices, then serial ports, then USB devices. Run drives the three
 * stages, counts what it tries and reports progress after the steps; a false answer from the
 * progress callback sets the cancelled flag in the outcome, which ends the scan. The vendor and
 * product ids decide which probes run on a serial port or USB device. The probes add their finds
 * to the result list, while UsbPass adds one kind of entry itself.
 */
#include "devices/devicediscover.h"

#include <QtDebug>

#include <exception>

namespace {

// Packs the vendor id into the upper 16 bits, so 0x1A86 and 0x7523 become 0x1A867523. It must stay
// constexpr because the case labels below are built with it.
constexpr quint32 Ids(quint16 vendor, quint16 product)
{
    return (quint32(vendor) << 16) | product;
}

QString Hex4(quint16 v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}

} // namespace

DeviceDiscover::DeviceDiscover(Sources& s, Probes& p, std::vector<DiscoveredDevice>& r)
    : sources(s), probes(p), results(r)
{
}

DeviceDiscover::Outcome DeviceDiscover::Run(const Progress& progress, QProgressDialog* dialog)
{
    Outcome outcome;
    results.clear();
    const QList<SerialPortEntry> ports = sources.SerialPorts();
    const int maximum = ProgressMaximum(ports.size());
    // Reports one progress value and answers whether to go on. Without a callback the scan can't
    // be cancelled.
    auto step = [&](int value) {
        if (progress && !progress(value, maximum))
            outcome.cancelled = true;
        return !outcome.cancelled;
    };
    if (!step(0))
        return outcome;

    // FTDI devices: only a Ruida speaks over the FTDI packet interface.
    for (const QString& serial : sources.FtdiSerialNumbers()) {
        ++outcome.portsTried;
        probes.ProbeRuida(serial, true);
        if (!step(0))
            return outcome;
    }
    if (!step(1))
        return outcome;

    // Value 1 was reported after the FTDI stage, so the ports continue from 2. With 3 ports the
    // maximum is 10: the ports report 2, 3 and 4, the USB pass 9 and the end 10.
    int counter = 1;
    for (const SerialPortEntry& port : ports) {
        qDebug().noquote() << "Found port: PID" << Hex4(port.productId) << "VID" << Hex4(port.vendorId);
        qDebug().noquote() << "Manufacturer:" << port.manufacturer;
        qDebug().noquote() << "Product:" << port.description << "on" << port.systemLocation;
        ++outcome.portsTried;
        ProbeSerialPort(port, dialog, counter);
        ++counter;
        if (!step(counter))
            return outcome;
    }

    // An exception in the USB pass is only logged, so the devices found on the serial ports are
    // kept. The outcome is passed by reference and keeps what was counted before the throw.
    try {
        UsbPass(outcome, progress, maximum);
    } catch (const std::exception& e) {
        qDebug() << "DeviceDiscover: Exception thrown during LibUSB scan" << e.what();
    } catch (...) {
        qDebug() << "DeviceDiscover: Exception thrown during LibUSB scan";
    }
    if (!outcome.cancelled)
        step(maximum);
    return outcome;
}

void DeviceDiscover::ProbeSerialPort(const SerialPortEntry& port, QProgressDialog* dialog, int step)
{
    const QString path = port.systemLocation.isEmpty() ? port.name : port.systemLocation;
    switch (Ids(port.vendorId, port.productId)) {
    case Ids(0x1D50, 0x6015):
        qDebug() << "Smoothieware / Tarnix 2";
        probes.ProbeGCodePort(path, 2, dialog, step);
        break;
    case Ids(0x0483, 0x5740):
        qDebug() << "STM32: Probably Gerbil-STM";
        probes.ProbeGCodePort(path, 3, dialog, step);
        break;
    case Ids(0x1FC9, 0x81D9):
        qDebug() << "Tarnix 2 / Core";
        break;
    // Hint 5 is tried only when the probe with hint 1 added nothing, so one port doesn't yield two
    // entries.
    case Ids(0x1A86, 0x7523):
        if (!probes.ProbeGCodePort(path, 1, dialog, step))
            probes.ProbeGCodePort(path, 5, dialog, step);
        break;
    case Ids(0xFFFF, 0x0005):
        qDebug() << "Atmega: Probably GRBL, could be LPC";
        probes.ProbeGCodePort(path, 0, dialog, step);
        break;
    case Ids(0x2341, 0x0043):
        qDebug() << "Uno: Probably GRBL";
        probes.ProbeGCodePort(path, 0, dialog, step);
        break;
    // These ids don't settle the controller type, so the probes run in turn until one answers
    // true; G-code comes last.
    case Ids(0x0403, 0x6001):
        qDebug() << "FTDI: Probable Ruida / TopWisdom (possibly GRBL)";
        if (probes.ProbeRuida(path, false))
            break;
        if (probes.ProbeTopWisdom(path, QString(), false))
            break;
        probes.ProbeGCodePort(path, 0, dialog, step);
        break;
    default:
        probes.ProbeGCodePort(path, 0, dialog, step);
        break;
    }
}

// Returns false only when no USB list could be had; a cancelled pass still returns true and shows
// in the outcome.
bool DeviceDiscover::UsbPass(Outcome& outcome, const Progress& progress, int maximum)
{
    std::vector<UsbDevice> devices;
    if (!sources.ListUsb(devices)) {
        qDebug() << "DeviceDiscover: USB is not available; the USB pass is skipped";
        return false;
    }
    // Calls EndUsb on every way out of the loop, exceptions included. It is declared after ListUsb
    // has succeeded, so a failed listing doesn't reach it.
    struct End
    {
        Sources& s;
        ~End() { s.EndUsb(); }
    } end{sources};
    for (const UsbDevice& dev : devices) {
        if (outcome.cancelled)
            break;
        qDebug().noquote() << QStringLiteral("Vend: 0x%1  Prod: 0x%2").arg(Hex4(dev.vendorId), Hex4(dev.productId));
        const quint32 ids = Ids(dev.vendorId, dev.productId);
        const bool known = ids == Ids(0x04B4, 0x1004) || ids == Ids(0x1FC9, 0x0083) || ids == Ids(0x1FC9, 0x0085)
                           || ids == Ids(0x1FC9, 0x201E) || ids == Ids(0x9588, 0x9899)
                           || ids == Ids(0x1A86, 0x5512);
        // Devices of other kinds are not opened at all.
        if (!known)
            continue;
        ++outcome.portsTried;
        // When this probe finds nothing the device still goes through OpenUsb below, which records
        // a lack of rights, but no later branch matches its ids.
        if (ids == Ids(0x04B4, 0x1004) && probes.ProbeBslBoard())
            continue;
        QString product;
        bool noAccess = false;
        if (!sources.OpenUsb(dev, ids == Ids(0x1FC9, 0x201E), product, noAccess)) {
            if (noAccess)
                outcome.noAccess << QStringLiteral("%1:%2").arg(dev.bus).arg(dev.address);
            continue;
        }
        // Names the device by list position and bus address: index 3 at address 12 becomes
        // "<3|12>".
        const QString name = QStringLiteral("<%1|%2>").arg(dev.index).arg(dev.address);
        if (ids == Ids(0x1FC9, 0x0083) || ids == Ids(0x1FC9, 0x0085))
            probes.ProbeTrocen(name);
        else if (ids == Ids(0x1FC9, 0x201E))
            probes.ProbeTopWisdom(name, product, true);
        else if (ids == Ids(0x9588, 0x9899))
            probes.ProbeJczBoard(name);
        else if (ids == Ids(0x1A86, 0x5512)) {
            // No probe runs for these ids. The entry is made from the ids alone and marked
            // unsupported.
            DiscoveredDevice d;
            d.protocolName = QStringLiteral("M2 Nano");
            d.displayText = QStringLiteral("LihuiyuLabs (Not Supported)");
            d.connectionType = 5;
            d.baudRate = 0;
            d.isDsp = true;
            d.isSupported = false;
            results.push_back(d);
        }
        if (progress && !progress(maximum - 1, maximum))
            outcome.cancelled = true;
    }
    return true;
}
