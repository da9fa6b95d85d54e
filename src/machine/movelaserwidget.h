#pragma once

#include <QDockWidget>

class Core_MachineControl;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// The move (jog) panel: jog buttons around a home button, the jog speed and
// distance, a go-to position and go to the user origin. Its buttons drive
// the machine-control object; they stay disabled while no machine is
// connected. Speeds and distances are kept in millimetres and shown in the
// display units.
class MoveLaserWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit MoveLaserWidget(QWidget* parent = nullptr);

    // Connects the buttons to `control` (not owned).
    void ConnectTo(Core_MachineControl* control);
    void SetMachineConnected(bool connected);

    // The nine jog buttons get icons of `size` and a fixed size of
    // (w + 8) x (h + 6).
    void SetJogButtonIconSize(const QSize& size);
    // Ranges, unit labels and values for the display units.
    void UpdateUnits();
    // The value part of UpdateUnits only.
    void LoadJogSettings();
    // Live adjustment ends: page 0, both overrides back to 100 %.
    void ResetAdjustments();
    // The page the status tick shows: jogging, or the live overrides of a
    // running job.
    void ShowMovePage();
    void ShowOverridePage();
    int CurrentPage() const;
    void RetranslateUi();

    // Live adjustment of a running job (speed and power overrides).
    void SetLiveAdjustment(bool on) { liveAdjust_ = on; }
    bool LiveAdjustment() const { return liveAdjust_; }
    int SpeedOverride() const { return speedOverride_; }
    int PowerOverride() const { return powerOverride_; }
    // The last go-to position, in millimetres (not saved).
    void SetGotoPosition(float x, float y);

    QPushButton* JogButton(int dx, int dy) const;
    QPushButton* OriginButton() const { return origin_; }

private:
    void StoreJogValue(QDoubleSpinBox* box);

    QStackedWidget* swPanes = nullptr;
    QDoubleSpinBox* sbJogSpeed = nullptr;
    QDoubleSpinBox* sbJogZSpeed = nullptr;
    QDoubleSpinBox* sbJogDistance = nullptr;
    QDoubleSpinBox* sbXCoord = nullptr;
    QDoubleSpinBox* sbYCoord = nullptr;
    QLabel* lbSpeedUnit = nullptr;
    QLabel* lbZSpeedUnit = nullptr;
    QLabel* lbDistUnit = nullptr;
    QLabel* lbSpeed = nullptr;
    QLabel* lbZSpeed = nullptr;
    QLabel* lbDistance = nullptr;
    QPushButton* pbJogXNeg = nullptr;
    QPushButton* pbJogXPos = nullptr;
    QPushButton* pbJogYNeg = nullptr;
    QPushButton* pbJogYPos = nullptr;
    QPushButton* pbJogZNeg = nullptr;
    QPushButton* pbJogZPos = nullptr;
    QPushButton* pbJogANeg = nullptr;
    QPushButton* pbJogAPos = nullptr;
    QPushButton* pbHomeXY = nullptr;
    QPushButton* origin_ = nullptr;
    // Set while code changes the boxes: their change handlers ignore it.
    bool changing_ = false;
    bool liveAdjust_ = false;
    int speedOverride_ = 100;
    int powerOverride_ = 100;
    float gotoX_ = 0;
    float gotoY_ = 0;
};
