#pragma once

#include <QDialog>

#include <memory>

#include "gcode/galvorotarysettings.h"

class DeviceProfile;
class Protocol;

namespace Ui {
class RotarySetupDialog_Galvo;
}

// Edits a galvo machine's rotary: chuck or roller, the wrapped design axis,
// the motor's steps and speeds, the diameters with a circumference
// calculator, the slicing and the rotary-enabled switch. Reads and writes
// only through the protocol; OK keeps the dialog open when the protocol
// cannot store.
class RotarySetupDialog_Galvo : public QDialog
{
    Q_OBJECT

public:
    explicit RotarySetupDialog_Galvo(QWidget* parent = nullptr);
    ~RotarySetupDialog_Galvo() override;

    // Not owned; either may be null.
    void Setup(Protocol* protocol, DeviceProfile* profile);
    // The rotary runner opens it without the enable switch.
    void SetHideEnable(bool hide) { hideEnable = hide; }
    Ui::RotarySetupDialog_Galvo* Form() const { return ui.get(); }
    const GalvoRotarySettings& Values() const { return values; }
    bool SettingsRead() const { return settingsRead; }

    // Reads the settings and fills the form (also the first show's step,
    // until a read succeeded).
    void on_pbReadSettings_clicked();
    void SetRotaryAxis(int axis);
    void UpdateCircumference();
    void done(int result) override;

    // The test turn is under way (until the return move is sent).
    bool IsTesting() const { return testPhase != 0; }

public slots:
    void on_rbChuckRotary_clicked();
    void on_rbRollerRotary_clicked();
    void on_pbTest_clicked();
    void on_rb_AxisX_clicked();
    void on_rb_AxisY_clicked();
    void on_sbDiameter_valueChanged(double value);
    void on_sbDiameter_2_valueChanged(double value);
    void on_sbCircumference_valueChanged(double value);
    void on_sbStepsPerRotation_valueChanged(double value);
    void on_sbMinSpeed_editingFinished();
    void on_sbMaxSpeed_editingFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ResetValues();
    void ShowStatus(const QString& text);
    void EndTest();
    float DistanceFactor() const;

    std::unique_ptr<Ui::RotarySetupDialog_Galvo> ui;
    Protocol* protocol = nullptr;      // not owned
    DeviceProfile* profile = nullptr;  // not owned
    bool hideEnable = false;
    bool loading = false;
    bool settingsRead = false;
    bool diameterIsSource = true;
    bool enabled = false;
    GalvoRotarySettings values;
    // The test turn: 1 waiting for the turn to end, 2 pausing before the
    // return move; checked every 10 ms by a timer on the program's clock.
    int testPhase = 0;
    int testTimer = 0;
    int testSteps = 0;
    int testMinSpeed = 0;
    int testMaxSpeed = 0;
    int testAccelTime = 0;
    qint64 testLimit = 0;
    qint64 testSince = 0;
};
