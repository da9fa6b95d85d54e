#pragma once

#include <QListWidgetItem>
#include <QString>

class DeviceProfile;

// One row of the device list: the device it shows (not owned) and its two
// lines of text.
class UserItem : public QListWidgetItem
{
public:
    UserItem(DeviceProfile* device, QListWidget* list = nullptr);

    void SetLines(const QString& first, const QString& second);

    DeviceProfile* Device() const { return device; }
    QString FirstLine() const { return first; }
    QString SecondLine() const { return second; }

private:
    DeviceProfile* device;
    QString first;
    QString second;
};
