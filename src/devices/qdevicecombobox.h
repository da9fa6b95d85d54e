#pragma once

#include <QComboBox>

class DeviceProfile;

// The device chooser of the laser panel ("cbDeviceList"): the configured
// devices by display name with their icons; each item's user data is the
// device's index in the preferences' device list.
class QDeviceComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit QDeviceComboBox(QWidget* parent = nullptr);

    // Refills the box from the preferences and selects, in this order, the
    // just-imported device, the current device, the default device, else
    // the last item. A device whose type this build does not know gets no
    // item but stays in the list, which the device list dialog keeps too.
    void RefreshDevices(const DeviceProfile* imported = nullptr);

    // The first item whose text equals `text` exactly, or -1.
    int FindDevice(const QString& text) const;

    static QString EmptyToolTip();
};
