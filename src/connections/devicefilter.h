#pragma once

#include <QString>

#include <vector>

// Reads a device-filter text: one without ':' is a device name (a port, an
// FTDI serial number); otherwise its comma-separated "productId:vendorId"
// pairs (decimal) become entries with the vendor id in the upper and the
// product id in the lower 16 bits. Malformed pairs are skipped. `filter` is
// emptied first; `name` is set only for a name.
void ParseDeviceFilter(const QString& text, std::vector<quint32>& filter, QString& name);
