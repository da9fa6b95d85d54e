/*
 * Searches the USB devices for filter matches and formats libusb errors for the log. Each search
 * starts and ends its own use of libusb's default context, and each way out after a successful
 * start calls libusb_exit to balance it.
 */
#include "connections/libusbdevicelist.h"

#include <QDebug>

#include <libusb.h>

void LogLibUsbError(const QString& text, int code)
{
    qWarning().noquote() << QStringLiteral("%1 %2\n  %3").arg(text).arg(code).arg(QString::fromLatin1(libusb_strerror(code)));
}

bool ListLibUsbDevices(const std::vector<quint32>& filterList, QStringList& out)
{
    // The default context is counted by libusb itself, so this pairs with
    // whatever libusb connection is open meanwhile.
    const int init = libusb_init(nullptr);
    if (init < 0) {
        LogLibUsbError(QStringLiteral("LibUSB_Init failed:"), init);
        return false;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &devices);
    if (count < 0) {
        LogLibUsbError(QStringLiteral("LibUSB get_device_list failed:"), int(count));
        libusb_exit(nullptr);
        return false;
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(devices[i], &descriptor) < 0)
            continue;
        qDebug().noquote() << QString::asprintf("Port: 0x%04x 0x%04x", descriptor.idVendor, descriptor.idProduct);
        for (const quint32 entry : filterList) {
            // Entry 0x00010002 matches vendor 1 and product 2; such a device at list position 3
            // with bus address 7 gives "<3|7>".
            if ((entry >> 16) == descriptor.idVendor && (entry & 0xFFFFu) == descriptor.idProduct)
                out << QStringLiteral("<%1|%2>").arg(i).arg(libusb_get_device_address(devices[i]));
        }
    }
    // The list is freed before libusb_exit, while its context is still held.
    libusb_free_device_list(devices, 1);
    libusb_exit(nullptr);
    return true;
}
