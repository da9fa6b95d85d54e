#pragma once

#include <QString>
#include <QVector>

#include <memory>

#include "canvas/uitool.h"
#include "foundation/rect2.h"

class Shape;
class UndoGroup;

// What the deform and warp tools share: an n x n grid of control points laid
// over the selection's bounds as the tool is made, picked and dragged with
// the mouse, mirrored by Shift (left-right) or Alt (top-bottom). Every
// change undoes the tool's previous result and replaces the shapes selected
// at the start by bent copies; the whole activation is one undo step, pushed
// when the tool goes. Until a point is dragged nothing in the document
// changes.
//
// Points are stored per column: column c, row r is element c * n + r; the
// pick order (and the grabbed index) is i = n * r + c.
class ControlGridTool : public UITool
{
public:
    ControlGridTool(EditWindow* canvas, int n);
    ~ControlGridTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool DoubleClick(const Point2& p) override;
    bool IsBusy() override { return false; }
    bool AllowsEditCommands() override { return false; }
    bool FinishOrCancel() override { return false; }
    bool KeyPress(QKeyEvent*) override { return false; }
    bool KeyRelease(QKeyEvent*) override { return false; }
    bool InputMethod(const QString&) override { return false; }
    void Paint(QPainter& painter) override;

    // ---- read-outs ------------------------------------------------------------
    int Grabbed() const { return grabbed; }
    Point2 Target(int c, int r) const { return targetPoints[c * n + r]; }
    Point2 Initial(int c, int r) const { return initialPoints[c * n + r]; }
    bool HasPendingStep() const { return pendingGroup != nullptr; }
    // Why the last rebuild was refused (empty when it was not).
    const QString& Refusal() const { return refusal; }

    // The pick at p: the index n * r + c of the nearest point within 10
    // pixels, -1 when none is that near.
    int HitTest(const Point2& p) const;
    // The Shift or Alt mirror of the grabbed point onto its partner.
    void ApplySymmetry(QVector<Point2>& points) const;

protected:
    // Builds the bent copies of `sources` through the points; false with
    // the reason when the geometry refuses (no width or height).
    virtual bool Build(const QVector<Point2>& points, bool final, std::vector<std::unique_ptr<Shape>>& out,
                       QVector<Shape*>& used, QString& reason) = 0;
    virtual QString StepName() const = 0;
    virtual void PaintLines(QPainter& painter, const QVector<QPointF>& widget) const = 0;
    void Rebuild(bool final);

    const int n;
    Rect2 bounds;
    QVector<Shape*> sources;

private:
    void PickCursor();

    Point2 pressPoint;
    Point2 currentPoint;
    bool dragging = false;
    bool movedPastThreshold = false;
    int grabbed = -1;
    std::unique_ptr<UndoGroup> pendingGroup;
    QVector<Point2> initialPoints;
    QVector<Point2> targetPoints;
    QString refusal;
};
