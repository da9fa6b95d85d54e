#pragma once

#include <QTimer>

#include "canvas/uitool.h"

// Drives the machine head to the point the user clicks or drags on the
// canvas (tool id 7). Every changed drag point is a move, the press point and
// the release point included; Ctrl takes the raw cursor point instead of the
// snapped one.
//
// A drag can produce points far faster than a machine takes moves, and a job
// must never get a move slipped in: while a job runs nothing is sent, and
// while the machine cannot take a command at most one move waits - the
// latest point replaces a waiting one and goes out once the link is free -
// so a fast drag never leaves a queue of moves running on after release.
class PositionLaserTool : public UITool
{
public:
    explicit PositionLaserTool(EditWindow* canvas);
    ~PositionLaserTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    void Paint(QPainter&) override {}
    const char* GetName() const override { return "PositionLaser"; }

    // ---- read-outs ------------------------------------------------------------
    bool HasWaitingMove() const { return waiting; }
    Point2 LastSent() const { return lastSent; }

private:
    void Request(const Point2& p);
    // Sends the waiting move when the machine can take it; keeps polling
    // while it cannot.
    void FlushWaiting();
    bool Send(const Point2& p);

    bool pressed = false;
    Point2 current;
    Point2 lastSent{-1e20f, -1e20f};
    // The newest point asked for (sent or waiting).
    Point2 lastRequested{-1e20f, -1e20f};
    Point2 waitingPoint;
    bool waiting = false;
    QTimer retry;
};
