#pragma once

#include "canvas/uitool.h"

// A tool that can line the cursor up with the edges and centres of other
// shapes, shown as guide lines across the canvas.
class UIToolWithGuides : public UITool
{
public:
    explicit UIToolWithGuides(EditWindow* canvas);
    ~UIToolWithGuides() override;

    // Looks for an alignment of p (switched off when `on` is false). When
    // one is nearer than the snap result s (or s is no object snap), p and
    // s's point take the guide's coordinates.
    void UpdateGuides(bool on, bool excludeSelected, SnapResult& s, Point2& p);
    void PaintGuides(QPainter& painter);

    bool GuideActive() const { return guideActive; }
    Point2 GuidePoint() const { return guidePoint; }
    int GuideCode() const { return guideCode; }
    bool HorizontalGuide() const { return horizontalLine; }
    bool VerticalGuide() const { return verticalLine; }

protected:
    Point2 guidePoint;
    int guideCode = 0;  // bits 0-1: x (1 left, 2 centre, 3 right); 2-3: y (4 bottom, 8 centre, 12 top)
    bool guideActive = false;
    bool horizontalLine = false;
    bool verticalLine = false;
};
