#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class ILaserDeviceInfo;
}
class Protocol_GRBL_iLaser;

// What an iLaser reports about itself: model, versions and the three
// cooling temperatures. Asked once 10 ms after it is made and again on
// Refresh; each question waits up to 3 s for the machine, and a value the
// machine did not give (no reply, a reply without it, a number that is not
// one) leaves its label as it was.
class ILaserDeviceInfo : public QDialog
{
    Q_OBJECT

public:
    explicit ILaserDeviceInfo(QWidget* parent = nullptr);
    ~ILaserDeviceInfo() override;

    void SetProtocol(Protocol_GRBL_iLaser* p) { protocol = p; }
    void Refresh();

private slots:
    void first_shown();
    void on_pbRefresh_clicked();

private:
    std::unique_ptr<Ui::ILaserDeviceInfo> ui;
    Protocol_GRBL_iLaser* protocol = nullptr;
};
