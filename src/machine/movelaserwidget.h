#pragma once

#include <QColor>
#include <QDockWidget>

#include <memory>

namespace Ui {
class MoveLaserWidget;
}
class Core_MachineControl;
class QDoubleSpinBox;
class QPushButton;

// The "Move" panel: jog buttons around a home button with their distance
// and speeds, the head position read-out, a typed target, the origin,
// finish-position and focus buttons, the test-fire controls, and a second
// page with the live speed and power overrides of a running job. The panel
// keeps only the values of its controls (millimetres and mm/s in the
// preferences, display units in the boxes); the machine operations behind
// its buttons belong to the machine-control object.
class MoveLaserWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit MoveLaserWidget(QWidget* parent = nullptr);
    ~MoveLaserWidget() override;

    // Connects the buttons to `control` (not owned; it outlives the panel's
    // use of it) and tells it that this panel holds its values.
    void ConnectTo(Core_MachineControl* control);

    // The nine jog buttons get icons of `size` and a fixed size of
    // (w + 8) x (h + 6).
    void SetJogButtonIconSize(const QSize& size);
    // Ranges, unit labels and values for the display units.
    void UpdateUnits();
    // The value part of UpdateUnits only.
    void LoadJogSettings();
    void RetranslateUi();

    // ---- values, in mm, mm/s and percent --------------------------------
    // distance, the XY or Z speed, the fire power when firing (else 0) and
    // the "Move From Machine Zero" box.
    void GetJogParams(float& distance, float& speed, float& power, bool& fromZero, bool zAxis) const;
    void GetGoToPosition(float& x, float& y) const;
    float GetJogSpeed() const;
    // The fire box is shown and the Fire button is down.
    bool IsFiring() const;
    float GetFirePower() const;
    bool IsFireChecked() const;
    // Sets the Fire button without running its handler (its colour follows).
    void SetFireChecked(bool checked);
    bool IsContinuousJogChecked() const;

    // ---- read-out -----------------------------------------------------------
    void UpdatePosition(float x, float y, float z, float a, bool copy);
    void UpdateXYPosition(float x, float y, bool copy);
    // The last go-to position, in millimetres (kept while the program runs).
    void SetGotoPosition(float x, float y);

    // ---- device-dependent state ---------------------------------------------
    // Enables the jog buttons and the distance box for continuous or step
    // jogging on the current machine; nothing without one.
    void UpdateJogButtons(bool continuous);
    // The test-fire controls of a device: shown with "LaserFire_Enable",
    // the power from "LaserFire_Power"; the Fire button is let go.
    void LoadFireSettings(bool enabled, float power);
    // The Continuous Jog box: shown when the machine can jog continuously,
    // ticked when shown and the preference asks for it.
    void SetContinuousJogAvailable(bool available);
    // Origin, finish-position and focus buttons and the Z and A jogs for the
    // machine's abilities.
    void ApplyAbilities(bool userOrigin, bool finishPosition, bool focusZ, bool zJog, bool aJog);
    // The controls hidden while no device is current.
    QList<QWidget*> DeviceControls() const;
    // Refills the saved-positions box from the current device, keeping the
    // chosen entry when its text is still there.
    void RefreshSavedPositions();

    // ---- pages ---------------------------------------------------------------
    // The page the status tick shows: jogging, or the live overrides of a
    // running job. Each entry to the override page restarts both at 100 %.
    void ShowMovePage();
    void ShowOverridePage();
    int CurrentPage() const;
    // Live adjustment ends: the move page, both overrides back to 100 %.
    void ResetAdjustments();
    void SetLiveAdjustment(bool on) { overridePageShown = on; }
    bool LiveAdjustment() const { return overridePageShown; }
    int SpeedOverride() const { return speedPercent; }
    int PowerOverride() const { return powerPercent; }

    QPushButton* JogButton(int dx, int dy) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void on_pbQueryPos_customContextMenuRequested(const QPoint& pos);
    void on_cbJogContinuous_clicked();
    void on_pbFire_clicked(bool checked);
    void on_sbFirePower_editingFinished();
    void on_sbFirePower_valueChanged(double value);
    void on_pbSpeedAdd10_clicked();
    void on_pbSpeedAdd1_clicked();
    void on_pbSpeedReset_clicked();
    void on_pbSpeedSub1_clicked();
    void on_pbSpeedSub10_clicked();
    void on_pbPowerAdd10_clicked();
    void on_pbPowerAdd1_clicked();
    void on_pbPowerReset_clicked();
    void on_pbPowerSub1_clicked();
    void on_pbPowerSub10_clicked();
    void on_sbJogDistance_valueChanged(double value);
    void on_sbJogSpeed_valueChanged(double value);
    void on_sbJogZSpeed_valueChanged(double value);
    void on_sbXCoord_valueChanged(double value);
    void on_sbYCoord_valueChanged(double value);
    void on_cbSavedPositions_activated(int index);
    void on_pbManagePositions_clicked();

private:
    void OnFirePowerChanged();
    void PaintFireButton(bool checked);
    void AdjustSpeed(int code, int delta);
    void AdjustPower(int code, int delta);
    void ShowPercentages(bool speedToo);
    QString FormatLength(float mm) const;

    std::unique_ptr<Ui::MoveLaserWidget> ui;
    Core_MachineControl* control = nullptr;   // not owned
    bool overridePageShown = false;
    int speedPercent = 100;
    int powerPercent = 100;
    QColor fireNormalColour;
    // Set while the panel writes its own boxes: their handlers store nothing.
    bool updating = false;
    float gotoX = 0;
    float gotoY = 0;
};
