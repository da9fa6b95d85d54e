#pragma once

#include "camera/headcameramosaic.h"
#include "foundation/clock.h"

#include <QPointer>
#include <QProgressDialog>
#include <QVector>

// One run of the head-mounted camera's overlay capture: the mosaic being
// built, the positions still to visit and where the run stands. The camera
// panel drives it from a 30 ms timer so the window stays responsive while
// the head travels and the camera answers.
class HeadCameraCapture
{
public:
    enum class Stage {
        Arriving,  // the head is on its way to positions[index]
        Imaging,   // a still was asked for at positions[index]
    };

    // How often the machine and the camera are looked at, and how long the
    // head and the camera each get per position.
    static constexpr int kPollMs = 30;
    static constexpr qint64 kWaitLimitMs = 10000;

    HeadCameraMosaic mosaic;
    QVector<HeadCameraMosaic::Position> positions;
    int index = 0;
    Stage stage = Stage::Arriving;
    ClockTimer timer;
    QPointer<QProgressDialog> dialog;
    int tilesAdded = 0;
    // The still asked for at this position arrived (or failed) already.
    bool delivered = false;
};
