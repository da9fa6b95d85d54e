#pragma once

#include <QDialog>

#include <memory>

#include "foundation/point2.h"

class Core_MachineControl;
class Protocol;

namespace Ui {
class CenterFinderDialog;
}

// Finds the centre of a round part on the bed: the user jogs the head to
// three points of its edge and takes each; the dialog computes the centre of
// the circle through them, can move the head there and, on OK, adds a guide
// circle to the project. Points are in machine millimetres less the red-dot
// pointer offset when the device uses one. Runs modeless beside the Move
// panel.
class CenterFinderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CenterFinderDialog(QWidget* parent = nullptr);
    ~CenterFinderDialog() override;

    void SetProtocol(Protocol* protocol) { this->protocol = protocol; }
    // Moves to the centre go through the Move panel's machine control when
    // one is given (its speed and clamping), else straight to the protocol.
    void SetMachineControl(Core_MachineControl* control) { machineControl = control; }

    Point2 Centre() const { return centre; }
    int Page() const;

public slots:
    void Reset();
    void SetTargetA(Protocol* pLaserComm);
    void SetTargetB(Protocol* pLaserComm);
    void SetTargetC(Protocol* pLaserComm);

private slots:
    void on_pbSetFirst_clicked();
    void on_pbSetSecond_clicked();
    void on_pbSetThird_clicked();
    void ComputeCenter();
    void on_pbReset_clicked();
    void on_pbJogToCenter_clicked();
    void on_buttonBox_accepted();

private:
    bool ReadPoint(Protocol* pLaserComm, Point2& point, const char* ordinal);
    void UpdatePage();
    void ResetPoints();
    bool PointerOffset(Point2& offset) const;

    Protocol* protocol = nullptr;
    Core_MachineControl* machineControl = nullptr;
    float distanceAB = 0;
    float distanceBC = 0;
    bool separationAB = true;
    bool separationBC = true;
    Point2 pointA, pointB, pointC;
    bool validA = false, validB = false, validC = false;
    Point2 midAB, midBC;
    Point2 centre;   // the origin until the first computation
    std::unique_ptr<Ui::CenterFinderDialog> form;
};
