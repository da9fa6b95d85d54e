#pragma once

#include <QCoreApplication>

class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

// The form of the galvo device settings, built in code in the shape a form
// compiler would give it: every widget carries its object name, so the
// dialog's slots connect by name and tests reach widgets by name. Widgets
// that only carry a value of the key table are reached by name alone.
class Ui_DeviceSettingsDialog_Galvo
{
public:
    QTabWidget* twTabs = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // First tab
    QDoubleSpinBox* sbPageWidth = nullptr;
    QDoubleSpinBox* sbPageHeight = nullptr;
    QPushButton* pbCalibrateField = nullptr;
    QPushButton* pbLoadCorFile = nullptr;
    QPushButton* pbClearCorFile = nullptr;
    QLineEdit* leCorFilePath = nullptr;
    QCheckBox* cbGalvo1IsX = nullptr;
    QCheckBox* cbGalvo2IsX = nullptr;
    QCheckBox* cbG1_Reverse = nullptr;
    QCheckBox* cbG2_Reverse = nullptr;
    QDoubleSpinBox* sbG1_Scale = nullptr;
    QDoubleSpinBox* sbG2_Scale = nullptr;
    QPushButton* pbCalibrateG1 = nullptr;
    QPushButton* pbCalibrateG2 = nullptr;
    QSpinBox* sbMinJumpDelay = nullptr;
    QSpinBox* sbMaxJumpDelay = nullptr;
    QPushButton* pbEditChecklist = nullptr;
    QLabel* lblCardDriverFile = nullptr;
    QPushButton* pbCardDriverFile = nullptr;
    QPushButton* pbClearCardDriverFile = nullptr;
    QLineEdit* leCardDriverFile = nullptr;

    // Laser source
    QComboBox* cbLaserType = nullptr;
    QComboBox* cbFiberType = nullptr;
    QCheckBox* cbEnableQPulseWidth = nullptr;
    QCheckBox* cbEnablePWM = nullptr;
    QDoubleSpinBox* sbOpenMODelay = nullptr;

    // Ports
    QLabel* lblPortsDebug = nullptr;
    QLabel* lblChooseLaser2 = nullptr;
    QComboBox* cbChooseLaser2Port = nullptr;
    QPushButton* pbChooseLaser2HiLo = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    // The combo and polarity button object names of the port rows, in row
    // order ("cbReadyPort", "pbReadyHiLo", key stem "Ready" ...).
    struct PortRow {
        const char* stem;
        const char* combo;
        const char* button;
    };
    static const PortRow kPortRows[9];

private:
    Q_DECLARE_TR_FUNCTIONS(DeviceSettingsDialog_Galvo)
};

namespace Ui {
class DeviceSettingsDialog_Galvo : public Ui_DeviceSettingsDialog_Galvo
{
};
} // namespace Ui
