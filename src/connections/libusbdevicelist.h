#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Logs `text` followed by the libusb result code, then on a second line two
// spaces and libusb's own text for the code.
void LogLibUsbError(const QString& text, int code);

// The libusb devices that match the filter list (vendor id in the upper,
// product id in the lower 16 bits of each entry; Connection_Serial's filter
// format), as selectors "<index|bus address>" that a libusb connection opens.
// A device matching two entries is listed twice. False, with the reason in
// the log, when libusb cannot start or cannot list its devices; `out` then
// keeps what it had.
bool ListLibUsbDevices(const std::vector<quint32>& filterList, QStringList& out);
