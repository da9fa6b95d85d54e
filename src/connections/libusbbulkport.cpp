/*
 * Runs bulk and control transfers to a USB device through libusb's default context, which all
 * ports of the process share; a count of live ports decides when it starts and stops. Within a
 * port the order is ListDevices, Open by position, ClaimInterface, then the transfers, and the
 * interface calls all use interface 0. The last device list stays alive until the next listing or
 * the destructor, because Open and SerialNumber take their devices from it.
 */
#include "connections/libusbbulkport.h"

#include "connections/libusbdevicelist.h"

#include <libusb.h>

namespace {

// Process-wide: changed only where connections are made and deleted.
int liveLibUsbPorts = 0;
bool libUsbStarted = false;

} // namespace

LibUsbBulkPort::LibUsbBulkPort()
{
    if (liveLibUsbPorts == 0) {
        const int code = libusb_init(nullptr);
        if (code < 0)
            LogLibUsbError(QStringLiteral("LibUSB_Init failed:"), code);
        else
            libUsbStarted = true;
    }
    ++liveLibUsbPorts;
}

LibUsbBulkPort::~LibUsbBulkPort()
{
    Close();
    FreeList();
    // The count is compared before it drops, so 1 means this is the last port. Its device and list
    // are already released, as libusb_exit requires.
    if (liveLibUsbPorts-- == 1 && libUsbStarted) {
        libusb_exit(nullptr);
        libUsbStarted = false;
    }
}

int LibUsbBulkPort::LiveCount()
{
    return liveLibUsbPorts;
}

bool LibUsbBulkPort::Initialised()
{
    return libUsbStarted;
}

bool LibUsbBulkPort::Ready() const
{
    return libUsbStarted;
}

void LibUsbBulkPort::FreeList()
{
    // The 1 also drops the list's reference to each device; an open handle keeps its own, so a new
    // listing does not disturb it.
    if (list)
        libusb_free_device_list(list, 1);
    list = nullptr;
    listed.clear();
}

int LibUsbBulkPort::ListDevices(std::vector<Device>& out)
{
    FreeList();
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    if (count < 0) {
        list = nullptr;
        return int(count);
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) < 0)
            continue;
        // Both vectors grow together, so with `out` empty on entry a position in it is also the
        // index for Open and SerialNumber, even where an unreadable device was skipped.
        listed.push_back(list[i]);
        out.push_back(Device{descriptor.idVendor, descriptor.idProduct, libusb_get_device_address(list[i])});
    }
    return int(out.size());
}

QByteArray LibUsbBulkPort::SerialNumber(int index)
{
    if (index < 0 || index >= int(listed.size()))
        return {};
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(listed[size_t(index)], &descriptor) < 0 || descriptor.iSerialNumber == 0)
        return {};
    // A handle of its own, closed again below, leaves the port's open device untouched; a device
    // that cannot be opened gives an empty serial number.
    libusb_device_handle* brief = nullptr;
    if (libusb_open(listed[size_t(index)], &brief) < 0)
        return {};
    unsigned char text[257] = {};
    const int n = libusb_get_string_descriptor_ascii(brief, descriptor.iSerialNumber, text, 256);
    libusb_close(brief);
    return n > 0 ? QByteArray(reinterpret_cast<const char*>(text), n) : QByteArray();
}

int LibUsbBulkPort::Open(int index)
{
    Close();
    if (index < 0 || index >= int(listed.size()))
        return LIBUSB_ERROR_NOT_FOUND;
    const int code = libusb_open(listed[size_t(index)], &handle);
    if (code < 0)
        handle = nullptr;
    return code;
}

bool LibUsbBulkPort::KernelDriverActive()
{
    // Only 1 means a driver is bound; libusb's error codes count as no.
    return handle && libusb_kernel_driver_active(handle, 0) == 1;
}

int LibUsbBulkPort::DetachKernelDriver()
{
    return handle ? libusb_detach_kernel_driver(handle, 0) : LIBUSB_ERROR_NO_DEVICE;
}

int LibUsbBulkPort::ClaimInterface()
{
    if (!handle)
        return LIBUSB_ERROR_NO_DEVICE;
    const int code = libusb_claim_interface(handle, 0);
    claimed = code == 0;
    return code;
}

void LibUsbBulkPort::Close()
{
    if (!handle)
        return;
    if (claimed)
        libusb_release_interface(handle, 0);
    claimed = false;
    libusb_close(handle);
    handle = nullptr;
}

int LibUsbBulkPort::BulkTransfer(quint8 endpoint, char* data, int length, int& transferred, int timeoutMs)
{
    // Cleared first so that it is defined on the early return too. A transfer that times out may
    // still have moved some bytes, so callers have to look at this count as well as the code.
    transferred = 0;
    if (!handle)
        return LIBUSB_ERROR_NO_DEVICE;
    return libusb_bulk_transfer(handle, endpoint, reinterpret_cast<unsigned char*>(data), length, &transferred,
                                static_cast<unsigned int>(timeoutMs));
}

int LibUsbBulkPort::ControlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index, char* data,
                                    quint16 length, int timeoutMs)
{
    if (!handle)
        return LIBUSB_ERROR_NO_DEVICE;
    // On success this is the number of bytes moved in the data stage, not a plain 0.
    return libusb_control_transfer(handle, requestType, request, value, index,
                                   reinterpret_cast<unsigned char*>(data), length,
                                   static_cast<unsigned int>(timeoutMs));
}
