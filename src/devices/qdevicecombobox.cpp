#include "devices/qdevicecombobox.h"

QDeviceComboBox::QDeviceComboBox(QWidget* parent) : QComboBox(parent) {}
