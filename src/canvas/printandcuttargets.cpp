#include "canvas/printandcuttargets.h"

#include <QDebug>

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"

void PrintAndCutTargets::Reset()
{
    *this = PrintAndCutTargets();
}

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
    const float targetDistance = std::hypot(first.centre.x - second.centre.x, first.centre.y - second.centre.y);
    const float actualDistance =
        std::hypot(first.laserPoint.x - second.laserPoint.x, first.laserPoint.y - second.laserPoint.y);
    if (AppState::DebugLogging)
        qDebug() << "target dist:" << targetDistance << "actual dist:" << actualDistance;
    if (targetDistance < 1.0f || actualDistance < 1.0f) {
        if (AppState::DebugLogging)
            qDebug() << " -- Not enough separation - aborted";
        second.valid = false;
    }
    return second.valid;
}
