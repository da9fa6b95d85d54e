#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class RotarySetupDialog;
}
class DeviceProfile;
class Protocol;

// "Rotary Setup" of a gantry machine: chuck or rollers, the axis that drives
// the rotary, its steps per rotation and the diameters (with a
// circumference calculator), the rotary switch and the mirrored output. The
// values are read on the first show (again on each show until a read
// succeeds) and written by OK; Cancel writes nothing. Test frames one turn of
// the object with the form's values and puts the stored ones back.
class RotarySetupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RotarySetupDialog(QWidget* parent = nullptr);
    ~RotarySetupDialog() override;

    Protocol* protocol = nullptr;     // not owned; set by the opener
    DeviceProfile* device = nullptr;  // not owned; set by the opener
    // Switches the window's mirrored rotary output after a successful OK;
    // the window that opens the dialog fills it.
    std::function<void(bool on)> setMirrorOutput;

    Ui::RotarySetupDialog* Form() const { return ui.get(); }
    bool SettingsRead() const { return settingsRead; }
    bool IsChuck() const { return chuck; }
    float StepsPerRotation() const { return stepsPerRotation; }
    float Diameter() const { return diameter; }
    float ObjectDiameter() const { return objectDiameter; }

    void UpdateDiameters();
    void SetAxisUnits(int axis);
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_rbChuckRotary_clicked();
    void on_rbRollerRotary_clicked();
    void on_pbTest_clicked();
    void on_buttonBox_accepted();
    void on_rb_AxisY_clicked();
    void on_rb_AxisZ_clicked();
    void on_rb_AxisAU_clicked();
    void on_rb_AxisBV_clicked();
    void on_sbDiameter_valueChanged(double value);
    void on_sbStepsPerRotation_valueChanged(double value);
    void on_sbDiameter_2_valueChanged(double value);
    void on_sbCircumference_valueChanged(double value);

public slots:
    void on_pbReadSettings_clicked();

private:
    int AxisFromButtons() const;
    float Factor() const;

    std::unique_ptr<Ui::RotarySetupDialog> ui;
    bool updating = false;
    bool settingsRead = false;
    bool chuck = true;
    bool rotaryOn = false;
    bool mirrorOutput = false;
    bool diameterEditedLast = true;
    int axis = 1;                 // 1 Y, 2 Z, 3 A (U), 4 B (V)
    float stepsPerRotation = 360;
    float diameter = 50;          // mm: the chuck's object or the roller
    float objectDiameter = 50;    // mm: the object on rollers
    // The values as the last read found them: the test puts these back, not
    // the form's, so that Cancel after a test leaves the machine as it was.
    bool storedOn = false;
    int storedAxis = 1;
    float storedSteps = 360;
    float storedDiameter = 50;
};
