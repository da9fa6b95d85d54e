#pragma once

#include <QDockWidget>

class Core_MachineControl;
class QPushButton;

// The move (jog) panel: eight jog directions around a home button, and go to
// the user origin. Its buttons drive the machine-control object; they stay
// disabled while no machine is connected.
class MoveLaserWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit MoveLaserWidget(QWidget* parent = nullptr);

    // Connects the buttons to `control` (not owned).
    void ConnectTo(Core_MachineControl* control);
    void SetMachineConnected(bool connected);

    QPushButton* JogButton(int dx, int dy) const { return jog_[dy + 1][dx + 1]; }
    QPushButton* OriginButton() const { return origin_; }

private:
    QPushButton* jog_[3][3] = {};
    QPushButton* origin_ = nullptr;
};
