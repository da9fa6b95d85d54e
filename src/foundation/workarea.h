#pragma once

#include "foundation/point2.h"

// The current machine's bed and the machine origin's offset within it, in
// millimetres. One instance lives in the application record.
struct WorkArea
{
    double originX = 0.0;
    double originY = 0.0;
    float width = 0.0f;       // active size: what the canvas shows and clamping uses
    float height = 0.0f;
    float altWidth = 0.0f;    // alternative size
    float altHeight = 0.0f;
    float baseWidth = 0.0f;   // size last given to SetSize
    float baseHeight = 0.0f;

    // Clamps a target to the bed: x to [-originX, width - originX], y alike.
    Point2 ClampXY(float x, float y) const;
    Point2 ClampPoint(const Point2& p) const { return ClampXY(p.x, p.y); }

    // Stores the alternative size and announces it (WorkAreaSizeStored).
    void SetAltSize(const Point2& size);

    // Makes the size the active and base size with a zero origin and
    // announces it (WorkAreaSizeApplied).
    void SetSize(const Point2& size);
};
