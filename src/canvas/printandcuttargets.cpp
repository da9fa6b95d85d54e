/*
 * Keeps two registration shapes together with the machine positions read when they were chosen,
 * tells whether the pairs can still be used, and draws circles around them. SetFirstTarget and
 * SetSecondTarget share SetTarget and differ in the separation test, which measures against the
 * first target, so the first is set before the second. Validate later compares the stored shapes
 * and centres with the document and clears both targets when one is lost. PaintOverlay reads the
 * same valid flags and the two alignment flags.
 */
#include "canvas/printandcuttargets.h"

#include <QDebug>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"

void PrintAndCutTargets::Reset()
{
    *this = PrintAndCutTargets();
}

// Shape, bounds and centre are stored even when the position cannot be read, so IsEmpty still sees
// a chosen target. The result is the success of the read; the callers turn it into the valid flag.
// A shape at x 10 with width 20 gets centre x 20.
bool PrintAndCutTargets::SetTarget(Target& target, Shape* shape, Protocol* protocol, const DeviceProfile* device)
{
    target.shape = shape;
    target.bounds = shape ? shape->GetBounds() : Rect2();
    target.centre = Point2(target.bounds.x + target.bounds.w / 2, target.bounds.y + target.bounds.h / 2);
    float x = 0, y = 0;
    bool ok = protocol && protocol->QueryPositionXY(x, y);
    if (ok && device && device->EnableProcessOffset) {
        x -= device->ProcessOffsetX;
        y -= device->ProcessOffsetY;
    }
    target.laserPoint = Point2(x, y);
    return ok;
}

bool PrintAndCutTargets::SetFirstTarget(Shape* shape, Protocol* protocol, const DeviceProfile* device)
{
    first.valid = SetTarget(first, shape, protocol, device);
    if (AppState::DebugLogging) {
        qDebug() << "1st Target:" << first.centre.x << first.centre.y;
        qDebug() << "1st Actual:" << first.laserPoint.x << first.laserPoint.y;
        qDebug() << "1st Valid:" << first.valid;
    }
    return first.valid;
}

bool PrintAndCutTargets::SetSecondTarget(Shape* shape, Protocol* protocol, const DeviceProfile* device)
{
    const bool read = SetTarget(second, shape, protocol, device);
    if (AppState::DebugLogging) {
        qDebug() << "2nd Target:" << second.centre.x << second.centre.y;
        qDebug() << "2nd Actual:" << second.laserPoint.x << second.laserPoint.y;
        qDebug() << "2nd Valid:" << read;
    }
    second.valid = read;
    if (!read)
        return false;
    // Both distances come from stored points, one pair from the design and one from the head, so a
    // wrongly jogged head shows up even when the shapes lie far apart.
    const float targetDistance = std::hypot(first.centre.x - second.centre.x, first.centre.y - second.centre.y);
    const float actualDistance =
        std::hypot(first.laserPoint.x - second.laserPoint.x, first.laserPoint.y - second.laserPoint.y);
    // These two are ordinary debug lines of the log, not "-d" ones.
    qDebug() << "target dist:" << targetDistance << "actual dist:" << actualDistance;
    // Two points closer than 1 mm give no dependable direction or scale. An offset of 0.6 by 0.7
    // mm is about 0.92 mm and is refused; the shape stays stored, but the target is not valid.
    if (targetDistance < 1.0f || actualDistance < 1.0f) {
        qDebug().noquote() << " -- Not enough separation - aborted";
        second.valid = false;
    }
    return second.valid;
}

namespace {
Point2 CentreOf(Shape* shape)
{
    const Rect2 b = shape->GetBounds();
    return Point2(b.x + b.w / 2, b.y + b.h / 2);
}
} // namespace

PrintAndCutTargets::Check PrintAndCutTargets::Validate(const Document* document)
{
    const bool wasFirst = first.valid;
    const bool wasSecond = second.valid;
    const auto inDocument = [document](const Shape* shape) {
        return shape && document && document->ContainsShape(shape);
    };
    first.valid = first.valid && inDocument(first.shape);
    // Membership is tested before CentreOf follows the shape pointers below, because a deleted
    // shape may leave a dangling pointer here.
    second.valid = second.valid && first.valid && inDocument(second.shape);
    if (first.valid && second.valid) {
        const Point2 c1 = CentreOf(first.shape);
        // The exact float comparison works because CentreOf uses the same formula as SetTarget, so
        // an unmoved shape gives identical values. Change one formula and the other has to follow,
        // or targets will look moved.
        if (c1.x != first.centre.x || c1.y != first.centre.y) {
            first.valid = false;
            second.valid = false;
        } else {
            const Point2 c2 = CentreOf(second.shape);
            second.valid = c2.x == second.centre.x && c2.y == second.centre.y;
        }
    }
    Check check;
    // A reset is reported once: it needs a flag that was set on entry, and both are cleared here,
    // so the next check finds nothing more to lose.
    if ((wasFirst && !first.valid) || (wasSecond && !second.valid)) {
        qDebug() << "validate reset";
        first.valid = false;
        second.valid = false;
        check.reset = true;
    }
    check.firstValid = first.valid;
    check.secondValid = second.valid;
    return check;
}

void PrintAndCutTargets::PaintOverlay(QPainter& painter, const QTransform& view) const
{
    if (!first.valid && !second.valid)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const auto circle = [&painter, &view](const Target& t, Qt::GlobalColor colour, qreal grow) {
        const Rect2& b = t.bounds;
        // All four corners are mapped because the view may mirror or turn the bounds. Bounds of 40
        // by 20 pixels give a radius of 20, and 26 for the alignment ring.
        const QRectF mapped = view.map(QPolygonF({QPointF(b.x, b.y), QPointF(b.x + b.w, b.y),
                                                  QPointF(b.x + b.w, b.y + b.h), QPointF(b.x, b.y + b.h)}))
                                  .boundingRect();
        const qreal r = std::max(mapped.width(), mapped.height()) / 2 + grow;
        painter.setPen(QPen(colour, 5));
        painter.drawEllipse(view.map(QPointF(t.centre.x, t.centre.y)), r, r);
    };
    if (first.valid)
        circle(first, Qt::red, 0);
    if (second.valid)
        circle(second, Qt::blue, 0);
    if (first.valid && second.valid) {
        if (alignWithScaling) {
            circle(first, Qt::green, 6);
            circle(second, Qt::green, 6);
        }
        if (alignWithoutScaling) {
            circle(first, Qt::cyan, 6);
            circle(second, Qt::cyan, 6);
        }
    }
    painter.restore();
}
