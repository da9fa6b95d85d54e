// The system side of the port scan: the attached FTDI devices, serial ports
// and USB devices, and the real probes.
#include "devices/devicediscover.h"

#include <QtDebug>

#include <libusb.h>

#include "devices/dspprobes.h"
#include "devices/gcodeprobe.h"

namespace {

// Keeps the libusb context and device list alive from ListUsb to EndUsb. OpenUsb looks devices up
// by their index in that list, so it works only between the two calls.
class SystemSources : public DeviceDiscover::Sources
{
public:
    // Also covers a ListUsb that failed after libusb_init: the scan doesn't call EndUsb then, and
    // the context would stay open.
    ~SystemSources() override { EndUsb(); }

    QStringList FtdiSerialNumbers() override { return ListFtdiSerialNumbers(); }

    QList<SerialPortEntry> SerialPorts() override
    {
        QList<SerialPortEntry> out;
        // Shared by both loops, so a port named in the environment that the system also lists is
        // returned once. Paths are compared as text.
        QStringList seen;
        for (const SerialPortEntry& e : ListSerialPorts()) {
            const QString path = e.systemLocation.isEmpty() ? e.name : e.systemLocation;
            // Only USB adapters: probing writes to whatever answers.
            if (e.vendorId == 0 || GCodeProbe::IsBuiltInPort(path) || seen.contains(path))
                continue;
            seen << path;
            out << e;
        }
        // Extra ports skip the vendor id test, since none is known for them, but IsBuiltInPort can
        // still reject them.
        for (const QString& path : DeviceDiscover::ExtraSerialPorts()) {
            if (seen.contains(path) || GCodeProbe::IsBuiltInPort(path))
                continue;
            seen << path;
            SerialPortEntry e;
            // The part after the last slash: "/dev/ttyUSB0" gives "ttyUSB0".
            e.name = path.section(QLatin1Char('/'), -1);
            e.systemLocation = path;
            e.unlisted = true;
            out << e;
        }
        return out;
    }

    bool ListUsb(std::vector<DeviceDiscover::UsbDevice>& out) override
    {
        // Releases the list and context of an earlier call, which would leak when the pointers are
        // overwritten.
        EndUsb();
        const int init = libusb_init(&context);
        if (init < 0) {
            qDebug() << "DeviceDiscover: libusb_init failed" << libusb_error_name(init);
            context = nullptr;
            return false;
        }
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0) {
            qDebug() << "DeviceDiscover: libusb_get_device_list failed" << libusb_error_name(int(count));
            // With the list null, EndUsb skips freeing it but still closes the context.
            list = nullptr;
            return false;
        }
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(list[i], &desc) < 0)
                continue;
            DeviceDiscover::UsbDevice d;
            // The index is the position in libusb's list, not in `out`. If the descriptor of the
            // second of three devices can't be read, `out` holds indexes 0 and 2.
            d.index = int(i);
            d.vendorId = desc.idVendor;
            d.productId = desc.idProduct;
            d.bus = libusb_get_bus_number(list[i]);
            d.address = libusb_get_device_address(list[i]);
            out.push_back(d);
        }
        listCount = count;
        return true;
    }

    bool OpenUsb(const DeviceDiscover::UsbDevice& device, bool readProduct, QString& product,
                 bool& noAccess) override
    {
        noAccess = false;
        // Rejects every device when no list is held, and any index outside it.
        if (!list || device.index < 0 || device.index >= listCount)
            return false;
        libusb_device* dev = list[device.index];
        libusb_device_handle* handle = nullptr;
        const int rc = libusb_open(dev, &handle);
        if (rc < 0) {
            noAccess = rc == LIBUSB_ERROR_ACCESS;
            qDebug() << "DeviceDiscover: cannot open USB device" << device.bus << device.address
                     << libusb_error_name(rc);
            return false;
        }
        if (readProduct) {
            libusb_device_descriptor desc{};
            unsigned char text[257] = {};
            // An iProduct of 0 means the device has no product string; `product` is then left as
            // the caller passed it.
            if (libusb_get_device_descriptor(dev, &desc) == 0 && desc.iProduct) {
                // The limit of 256 is one less than the buffer, so a zero byte always remains at
                // the end.
                const int n = libusb_get_string_descriptor_ascii(handle, desc.iProduct, text, 256);
                if (n > 0)
                    product = QString::fromLatin1(reinterpret_cast<const char*>(text), n);
            }
        }
        libusb_close(handle);
        return true;
    }

    // The list has to be freed before the context it came from is closed; the 1 also drops the
    // reference held on each device. Everything is reset afterwards, so a repeated call does
    // nothing.
    void EndUsb() override
    {
        if (list)
            libusb_free_device_list(list, 1);
        list = nullptr;
        listCount = 0;
        if (context)
            libusb_exit(context);
        context = nullptr;
    }

private:
    libusb_context* context = nullptr;
    libusb_device** list = nullptr;
    ssize_t listCount = 0;
};

// Forwards each call to the G-code or the DSP prober. Both are built on the same vector, so their
// finds end up in one list.
class SystemProbes : public DeviceDiscover::Probes
{
public:
    explicit SystemProbes(std::vector<DiscoveredDevice>& results) : gcode(results), dsp(results) {}
    bool ProbeGCodePort(const QString& port, int hint, QProgressDialog* progress, int step) override
    {
        return gcode.ProbeGCodePort(port, hint, progress, step);
    }
    bool ProbeRuida(const QString& p, bool ftdi) override { return dsp.ProbeRuida(p, ftdi); }
    bool ProbeTopWisdom(const QString& p, const QString& product, bool usb) override
    {
        return dsp.ProbeTopWisdom(p, product, usb);
    }
    bool ProbeTrocen(const QString& name) override { return dsp.ProbeTrocen(name); }
    bool ProbeJczBoard(const QString& name) override { return dsp.ProbeJczBoard(name); }
    bool ProbeBslBoard() override { return dsp.ProbeBslBoard(); }

private:
    GCodeProbe gcode;
    DspProbes dsp;
};

} // namespace

std::unique_ptr<DeviceDiscover::Sources> DeviceDiscover::MakeSystemSources()
{
    return std::make_unique<SystemSources>();
}

std::unique_ptr<DeviceDiscover::Probes> DeviceDiscover::MakeProbes(std::vector<DiscoveredDevice>& results)
{
    return std::make_unique<SystemProbes>(results);
}

// Drops empty parts and repeats and keeps the order: "/dev/a::/dev/b:/dev/a" gives "/dev/a" and
// "/dev/b". An unset variable gives an empty list.
QStringList DeviceDiscover::ExtraSerialPorts()
{
    QStringList out;
    for (const QString& p : qEnvironmentVariable("KX_EXTRA_SERIAL_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!out.contains(p))
            out << p;
    return out;
}
