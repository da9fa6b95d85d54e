#pragma once

#include <QObject>
#include <QPointF>

#include <functional>

class MoveLaserWidget;
class Protocol;

// The one machine-control object behind the "Move" panel: it turns jog and
// move requests into calls on the current protocol. Every value it sends is
// read from the panel at the moment of the request; lengths are mm, speeds
// mm/s and powers percent. It keeps only the last queried head position.
//
// A continuous jog runs from its press until its release; because a release
// can be lost (the canvas loses the keyboard, the application is switched
// away from, a box opens over a held button), the object also stops a
// running jog on those moments, and a second stop of the same jog sends
// nothing.
class Core_MachineControl : public QObject
{
    Q_OBJECT

public:
    explicit Core_MachineControl(QObject* parent = nullptr);
    ~Core_MachineControl() override;

    // The panel whose values are read and whose labels are updated (not
    // owned; may be null).
    void SetPanel(MoveLaserWidget* panel) { this->panel = panel; }
    MoveLaserWidget* Panel() const { return panel; }
    // Moves the canvas's laser marker (the canvas lives above this object).
    void SetMarkerSink(std::function<void(float, float)> sink) { markerSink = std::move(sink); }

    // Head position of the last successful query (mm).
    float lastX = 0;
    float lastY = 0;

    // Continuous X/Y jogging is in force: a protocol and the panel exist,
    // the protocol jogs X/Y continuously and the box is ticked.
    bool UseContinuousJog() const;

    // One step in a direction (dx, dy each -1, 0, +1) to a clamped target;
    // useModifiers scales the step by the held modifier keys (keypad).
    void JogStep(int dx, int dy, bool useModifiers = false);
    // A relative move by an offset in mm; speed 0 is the panel's XY speed.
    void JogBy(float dx, float dy, float speed);
    // Moves the head to a point (mm), clamped to the work area; the clamped
    // point is written back. True when the protocol took the move.
    bool MoveTo(QPointF& point);
    // Reads the head position, stores X/Y as lastX/lastY and announces it;
    // false when the protocol did not answer.
    bool QueryLaserPositionIntoMove(float& x, float& y, float& z, float& a);
    void RefreshPosition();
    // Switches test fire off when the Fire button is down, and lets it go;
    // false when the machine did not take the off command.
    bool StopTestFire();
    void JogZ(int direction);
    void JogA(int direction);

    // Moves the canvas's laser marker to a head position (mm).
    void MoveMarker(float x, float y);

    // Stops every continuous jog still running (its release was lost).
    void StopHeldJogs();
    bool JogHeld() const { return heldAxes != 0; }

public slots:
    void JogXPos_pressed();
    void JogXNeg_pressed();
    void JogYPos_pressed();
    void JogYNeg_pressed();
    void JogXPos_clicked();
    void JogXNeg_clicked();
    void JogYPos_clicked();
    void JogYNeg_clicked();
    void JogXPos_released();
    void JogXNeg_released();
    void JogYPos_released();
    void JogYNeg_released();
    void JogZPos_pressed();
    void JogZNeg_pressed();
    void JogAPos_pressed();
    void JogANeg_pressed();
    void JogZPos_clicked();
    void JogZNeg_clicked();
    void JogAPos_clicked();
    void JogANeg_clicked();
    void JogZPos_released();
    void JogZNeg_released();
    void JogAPos_released();
    void JogANeg_released();
    void HomeXY_clicked();
    void GoToPos_clicked();
    void QueryPos_clicked(bool SetMovePos);
    void QueryPos_clicked();
    void SetOrigin_clicked();
    void ClearOrigin_clicked();
    void SetFinishPos_clicked();
    void Fire_clicked(bool checked);
    void Focus_clicked();
    void GoToUserOrigin();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Axis { AxisX = 1, AxisY = 2, AxisZ = 4, AxisA = 8 };
    Protocol* ReadyProtocol() const;
    bool ContinuousInForce(int axis) const;
    void PressXY(char axis, int button);
    void ReleaseXY(char axis, int button);
    void StepXY(char axis, int button);
    void StepZA(char axis, int direction);
    void PressZA(char axis, int direction);
    void ReleaseZA(char axis, int direction);
    void HoldStarted(int axis);
    // Ends the held jog of `axis`: false when none runs (already stopped).
    bool HoldEnded(int axis);
    // Sends the test-fire-off command once the link is free; false when the
    // machine did not take it (logged).
    bool SendFireOff(Protocol* protocol);
    void ShowTarget(float x, float y, float z, float a, bool withZA);
    float ScaleByModifiers(float step) const;

    MoveLaserWidget* panel = nullptr;   // not owned
    std::function<void(float, float)> markerSink;
    // Axes (bits) whose continuous jog started and is not yet stopped.
    int heldAxes = 0;
    // The button (+1 or -1) that started each held jog, X Y Z A: the stop
    // names it again.
    int heldButton[4] = {1, 1, 1, 1};
    bool watching = false;
};
