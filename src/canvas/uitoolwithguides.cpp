/*
 * Replaces a cursor position by the coordinates of an alignment guide when that guide beats the
 * current snap, and draws the guide lines. UpdateGuides keeps the outcome in the guide fields,
 * which PaintGuides reads later, and asks for a repaint only when they changed.
 */
#include "canvas/uitoolwithguides.h"

#include "canvas/editwindow.h"

#include <QPainter>

#include <cmath>

UIToolWithGuides::UIToolWithGuides(EditWindow* canvasWindow) : UITool(canvasWindow) {}

UIToolWithGuides::~UIToolWithGuides() = default;

void UIToolWithGuides::UpdateGuides(bool on, bool excludeSelected, SnapResult& s, Point2& p)
{
    if (!on) {
        // Guides that were showing need one more repaint to disappear; s and p are left as they
        // came.
        if (guideActive)
            repaintRequest = 1;
        guideActive = false;
        return;
    }
    const bool wasActive = guideActive;
    const int wasCode = guideCode;
    const bool wasH = horizontalLine;
    const bool wasV = verticalLine;
    const Point2 wasPoint = guidePoint;

    SnapResult a;
    FindPointAlignment(excludeSelected, p, a);
    guideActive = false;
    const float snapDistance = std::hypot(p.x - s.point.x, p.y - s.point.y);
    // A grid snap or no snap gives way to any alignment found. An object snap gives way only when
    // it is strictly farther from p than the alignment, so a tie keeps the object snap.
    if (a.Found() && (s.kind == SnapKinds::None || s.kind == SnapKinds::Grid || snapDistance > a.distance)) {
        guideActive = true;
        guidePoint = a.point;
        guideCode = a.subIndex & 0xF;
        horizontalLine = a.kind == SnapKinds::GuideY || a.kind == SnapKinds::GuideBoth;
        verticalLine = a.kind == SnapKinds::GuideX || a.kind == SnapKinds::GuideBoth;
        // The two bit pairs act independently. Code 9 is 1 + 8: both tests pass and both
        // coordinates move; code 8 moves only y and leaves x free.
        if (guideCode & 0x3) {
            p.x = guidePoint.x;
            s.point.x = guidePoint.x;
        }
        if (guideCode & 0xC) {
            p.y = guidePoint.y;
            s.point.y = guidePoint.y;
        }
    }
    if (guideActive != wasActive || guideCode != wasCode || horizontalLine != wasH || verticalLine != wasV ||
        guidePoint != wasPoint)
        repaintRequest = 1;
}

void UIToolWithGuides::PaintGuides(QPainter& painter)
{
    if (!guideActive || !canvas)
        return;
    const QPen saved = painter.pen();
    painter.setPen(QPen(QColor(64, 0, 255, 96), 1));
    if (horizontalLine)
        painter.drawLine(canvas->WorldToWidget(QPointF(-10000, guidePoint.y)),
                         canvas->WorldToWidget(QPointF(20000, guidePoint.y)));
    if (verticalLine)
        painter.drawLine(canvas->WorldToWidget(QPointF(guidePoint.x, -10000)),
                         canvas->WorldToWidget(QPointF(guidePoint.x, 20000)));
    painter.setPen(saved);
}
