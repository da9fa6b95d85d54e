#pragma once

#include <QDialog>
#include <QVector>

#include <memory>

#include "foundation/point2.h"
#include "gcode/joboutputoptions.h"

class Protocol;

namespace Ui {
class FrameContinuous;
}

// Traces the frame again each time the head has come to rest, until the
// user presses OK; closes itself when the machine can no longer take
// commands. Runs modally on the stack of the main window's frame command.
class FrameContinuous : public QDialog
{
    Q_OBJECT

public:
    // `protocol` is not owned and must outlive the dialog; `outline` is the
    // path traced (the four corners for a rectangle).
    FrameContinuous(QWidget* parent, Protocol* protocol, const JobOutputOptions& options, float speed, float power,
                    bool laser, const QVector<Point2>& outline);
    ~FrameContinuous() override;

    Ui::FrameContinuous* Form() const { return ui.get(); }
    // How often the outline was handed to the machine.
    int FramesTraced() const { return framesTraced; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<Ui::FrameContinuous> ui;
    Protocol* protocol;
    JobOutputOptions options;
    float speed;
    float power;
    bool laser;
    QVector<Point2> outline;
    Point2 lastPosition;
    bool positionSeen = false;
    int framesTraced = 0;
};
