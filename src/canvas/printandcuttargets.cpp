#include "canvas/printandcuttargets.h"

#include <QDebug>

#include "devicecore/deviceprofile.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "gcode/protocol.h"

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
