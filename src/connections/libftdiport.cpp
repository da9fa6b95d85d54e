/*
 * Lists, opens and talks to FTDI chips through one libftdi context and the device list it last
 * delivered. ListDevices keeps that list alive because Open walks it by position, so a listing has
 * to come before an Open, and a new listing can change what a position means. Without a context,
 * listing and opening fail, and so do the transfers, which need an open device.
 */
#include "connections/libftdiport.h"

#include <QDebug>

#include <ftdi.h>
#include <libusb.h>

LibFtdiPort::LibFtdiPort() : context(ftdi_new())
{
    if (!context)
        qWarning() << "FTDI library could not be initialised";
}

LibFtdiPort::~LibFtdiPort()
{
    // The device is closed and the list freed while the context still exists; the context goes
    // last.
    Close();
    FreeList();
    if (context)
        ftdi_free(context);
}

void LibFtdiPort::FreeList()
{
    if (list)
        ftdi_list_free(&list);
    list = nullptr;
}

int LibFtdiPort::ListDevices(std::vector<Device>& out)
{
    if (!context)
        return -1;
    FreeList();
    // Vendor and product 0: the FTDI chips' own ids.
    const int count = ftdi_usb_find_all(context, &list, 0, 0);
    if (count < 0) {
        list = nullptr;
        return count;
    }
    // Devices whose ids or strings cannot be read are added all the same, so a position in `out`,
    // if empty on entry, equals the position Open counts in the list.
    for (ftdi_device_list* d = list; d; d = d->next) {
        Device device;
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(d->dev, &descriptor) == 0) {
            device.vendorId = descriptor.idVendor;
            device.productId = descriptor.idProduct;
        }
        char description[128] = {};
        char serial[128] = {};
        if (ftdi_usb_get_strings2(context, d->dev, nullptr, 0, description, sizeof description, serial,
                                  sizeof serial)
            == 0) {
            device.description = QByteArray(description);
            device.serialNumber = QByteArray(serial);
        }
        out.push_back(device);
    }
    return count;
}

bool LibFtdiPort::Open(int index)
{
    Close();
    if (!context)
        return false;
    ftdi_device_list* d = list;
    for (int i = 0; d && i < index; ++i)
        d = d->next;
    // A negative index skips the loop and leaves `d` at the first device, so it is refused here.
    if (!d || index < 0)
        return false;
    open = ftdi_usb_open_dev(context, d->dev) == 0;
    if (!open)
        qWarning().noquote() << "FTDI open failed:" << ftdi_get_error_string(context);
    return open;
}

void LibFtdiPort::Close()
{
    if (open && context)
        ftdi_usb_close(context);
    open = false;
}

int LibFtdiPort::Write(const char* data, int length)
{
    if (!open)
        return -1;
    return ftdi_write_data(context, reinterpret_cast<const unsigned char*>(data), length);
}

int LibFtdiPort::ReadAvailable(char* data, int max)
{
    if (!open)
        return -1;
    return ftdi_read_data(context, reinterpret_cast<unsigned char*>(data), max);
}
