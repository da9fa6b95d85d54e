#pragma once

#include <QByteArray>
#include <QWizard>

#include "devices/tarnix/tarnixmachinelink.h"

class DeviceProfile;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class TarnixEnterCalibratePage;

// Walks a Tarnix 2 or Tarnix Pro owner through the focus calibration: the
// machine burns a card of lines at known head heights, the user enters the
// numbers of the thinnest ones, and their average becomes the device's
// "CalibrationZOffset". Leaving the page before the card is burned sends
// the card; when the machine refuses it, the wizard stays on that page.
class Tarnix2CalibrateWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId
    {
        ConnectPage = 0,
        NozzlePage,
        SupportPage,
        EnablePage,
        EnterPage,
        ReattachPage,
    };

    Tarnix2CalibrateWizard(QWidget* parent, TarnixMachineLink link);
    ~Tarnix2CalibrateWizard() override;

    void SetDeviceProfile(DeviceProfile* profile);
    DeviceProfile* GetDeviceProfile() const { return device; }

    // The card as the machine gets it: on the 26 mm tray every height but
    // the parking height 50 is lifted by 16 mm.
    static QByteArray RewriteCardForTray(const QByteArray& card);
    // The compiled-in card, adapted to the support; empty when missing.
    static QByteArray CalibrationCard(bool tray);

    QLabel* ConnectStatus() const { return lblConnectStatus; }
    QComboBox* SupportHeight() const { return cbSupportHeight; }
    QDoubleSpinBox* VerticalBox() const { return sbCalibrateVertical; }
    QDoubleSpinBox* HorizontalBox() const { return sbCalibrateHorizontal; }
    QLabel* ComputedLabel() const { return lblComputedCalibration; }

    // One tick of the connection watch (the timer runs it every 250 ms).
    void WatchConnection();

    bool validateCurrentPage() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_sbCalibrateVertical_valueChanged(double value);
    void on_sbCalibrateHorizontal_valueChanged(double value);

private:
    void ShowComputed();

    TarnixMachineLink link;
    DeviceProfile* device = nullptr;
    bool detected = true;
    bool firstTickDone = false;
    int watchTimer = 0;
    QLabel* lblConnectStatus = nullptr;
    QComboBox* cbSupportHeight = nullptr;
    QDoubleSpinBox* sbCalibrateVertical = nullptr;
    QDoubleSpinBox* sbCalibrateHorizontal = nullptr;
    QLabel* lblComputedCalibration = nullptr;
    TarnixEnterCalibratePage* enterPage = nullptr;
};
