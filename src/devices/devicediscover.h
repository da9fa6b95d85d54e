#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "connections/serialportlist.h"
#include "devices/discovereddevice.h"

class QProgressDialog;

// The port scan of the device discovery wizard: every FTDI device, serial
// port and USB device is looked at, and the probe that suits its USB ids
// runs on it. What the system lists and what the probes do are seams
// (Sources, Probes), so that a test hands in a table of ports and records
// the probes instead of talking to hardware.
class DeviceDiscover
{
public:
    // One USB device as listed.
    struct UsbDevice
    {
        int index = 0; // position in the system's list
        quint16 vendorId = 0;
        quint16 productId = 0;
        int bus = 0;
        int address = 0;
    };

    // What the system has attached.
    class Sources
    {
    public:
        virtual ~Sources() = default;
        virtual QStringList FtdiSerialNumbers() = 0;
        // The serial ports worth probing: those with a USB vendor id, then
        // the ports handed in (KX_EXTRA_SERIAL_PORTS; ids unknown).
        virtual QList<SerialPortEntry> SerialPorts() = 0;
        // False when USB cannot be used at all (the pass is skipped).
        virtual bool ListUsb(std::vector<UsbDevice>& out) = 0;
        // Opens and closes the device again; reads its product text when
        // asked. False when it cannot be opened; `noAccess` tells a lack of
        // rights from other failures.
        virtual bool OpenUsb(const UsbDevice& device, bool readProduct, QString& product, bool& noAccess) = 0;
        // Frees what ListUsb took.
        virtual void EndUsb() = 0;
    };

    // The probes (GCodeProbe, DspProbes); each answers whether it added an
    // entry to the result list.
    class Probes
    {
    public:
        virtual ~Probes() = default;
        virtual bool ProbeGCodePort(const QString& port, int hint, QProgressDialog* progress, int step) = 0;
        virtual bool ProbeRuida(const QString& portOrSerial, bool ftdi) = 0;
        virtual bool ProbeTopWisdom(const QString& portOrName, const QString& product, bool usb) = 0;
        virtual bool ProbeTrocen(const QString& name) = 0;
        virtual bool ProbeJczBoard(const QString& name) = 0;
        virtual bool ProbeBslBoard() = 0;
    };

    // The system's lists: libftdi1, the serial port list plus
    // KX_EXTRA_SERIAL_PORTS (paths separated by ':'), libusb-1.0.
    static std::unique_ptr<Sources> MakeSystemSources();
    // The real probes, adding to `results`.
    static std::unique_ptr<Probes> MakeProbes(std::vector<DiscoveredDevice>& results);

    // The paths named in KX_EXTRA_SERIAL_PORTS.
    static QStringList ExtraSerialPorts();

    struct Outcome
    {
        int portsTried = 0;     // serial ports, FTDI and USB devices probed
        QStringList noAccess;   // "bus:address" of devices that could not be opened for lack of rights
        bool cancelled = false;
    };

    // Called after every probe with the progress value and maximum; false
    // cancels the scan (it stops before the next probe).
    using Progress = std::function<bool(int value, int maximum)>;

    DeviceDiscover(Sources& sources, Probes& probes, std::vector<DiscoveredDevice>& results);

    // Empties the result list and scans. `dialog` is handed to the G-code
    // probe, which sets it when its banner phase ends (may be null).
    Outcome Run(const Progress& progress, QProgressDialog* dialog = nullptr);

    // The progress maximum for a number of serial ports.
    static int ProgressMaximum(int serialPorts) { return serialPorts * 2 + 4; }

private:
    void ProbeSerialPort(const SerialPortEntry& port, QProgressDialog* dialog, int step);
    bool UsbPass(Outcome& outcome, const Progress& progress, int maximum);

    Sources& sources;
    Probes& probes;
    std::vector<DiscoveredDevice>& results;
};
