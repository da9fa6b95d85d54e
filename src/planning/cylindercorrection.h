#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "foundation/point2.h"
#include "foundation/rect2.h"

class PathShape;
class Shape;

// The geometry of one cylinder set-up for marking a design on a cylindrical
// object with a galvo head: whether the design fits the part of the surface
// the beam reaches, that band, and the in-place distortion of flattened
// paths (in document coordinates, without a transform of their own) so that
// the flat focal plane marks them correctly on the surface.
//
// The cross-section coordinates used below have their origin on the
// cylinder's axis, the first coordinate along the corrected axis measured
// from the design centre, the second upwards to the mirror.
//
// A set-up whose diameter or mirror distance is not above zero describes no
// cylinder: it is never applied (ApplyToShapes refuses it, CheckDesign lets
// the design through uncut) and Problem() says why.
class CylinderCorrection {
public:
    CylinderCorrection& Setup(bool isGalvo, int axis, float diameter, bool convex, float mirrorDistance,
                              float fieldSize);

    // Whether the set-up describes a cylinder the correction can be applied to.
    bool IsUsable() const;
    // Why the set-up cannot be applied (empty when it can).
    QString Problem() const;

    // True when the design fits the reachable band. When it does not, the
    // band's limits along the corrected axis go to outMin and outMax.
    bool CheckDesign(QList<Shape*> shapes, float& outMin, float& outMax);
    // The reachable band of the last CheckDesign or ApplyToShapes across the
    // work area.
    Rect2 GetValidBounds(float workWidth, float workHeight) const;
    // Corrects every path of the list in place; other shapes stay as they
    // are. False (nothing changed, a warning logged) for an unusable set-up.
    bool ApplyToShapes(const QList<Shape*>& shapes);
    // The corrected position of a document point; valid after ComputeLimits.
    Point2 MapPoint(const Point2& p) const;

    void ComputeLimits(const QList<Shape*>& shapes);
    // Rebuilds the path of line pieces that advance at most one step along
    // the corrected axis, so that mapping the vertices follows the curve.
    void SubdividePath(PathShape& path) const;

    bool isGalvo = false;
    int axis = 0;
    float radius = 25.0f;
    float mirrorDistance = 100.0f;
    float circumference = 0.0f;
    bool convex = true;
    float arcLow = 0.0f;
    float arcHigh = 0.0f;
    float validMin = 0.0f;
    float validMax = 0.0f;
    bool impossible = false;
    std::pair<float, float> mirrorPos;
    std::pair<float, float> designCentre;
    std::pair<float, float> focalPoint;
    float fieldSize = 0.0f;
    float stepScale = 2.0f;

private:
    float OnAxis(const Point2& p) const { return axis == 0 ? p.x : p.y; }
    float OffAxis(const Point2& p) const { return axis == 0 ? p.y : p.x; }
    float CentreOnAxis() const { return axis == 0 ? designCentre.first : designCentre.second; }
    float CentreOffAxis() const { return axis == 0 ? designCentre.second : designCentre.first; }
    float StepAt(float position) const;
};
