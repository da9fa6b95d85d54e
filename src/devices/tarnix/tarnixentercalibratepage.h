#pragma once

#include <QWizardPage>

class DeviceProfile;
class QDoubleSpinBox;

// The page on which the user enters the numbers of the thinnest lines of
// the burned card. Arriving sets both boxes to the stored focus offset;
// leaving forwards stores their average as "CalibrationZOffset".
class TarnixEnterCalibratePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit TarnixEnterCalibratePage(QWidget* parent = nullptr);

    // The boxes the page reads; set by the wizard that builds them.
    void SetBoxes(QDoubleSpinBox* vertical, QDoubleSpinBox* horizontal);
    // The profile written on leaving; null writes nothing.
    void SetDeviceProfile(DeviceProfile* profile) { device = profile; }

    void initializePage() override;
    bool validatePage() override;
    void cleanupPage() override {}

    // The stored value: the average computed in single precision.
    static float Average(double vertical, double horizontal);

private:
    DeviceProfile* device = nullptr;
    QDoubleSpinBox* vertical = nullptr;
    QDoubleSpinBox* horizontal = nullptr;
};
