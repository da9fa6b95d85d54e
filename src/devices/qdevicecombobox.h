#pragma once

#include <QComboBox>

// The device selection of the laser panel ("cbDeviceList").
class QDeviceComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit QDeviceComboBox(QWidget* parent = nullptr);
};
