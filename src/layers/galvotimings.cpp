/*
 * Gathers a sub-layer's galvo timings, or the device's defaults for them, into one plain struct,
 * and switches an image layer's second sub-layer on or off as 3D slicing changes.
 */
#include "layers/galvotimings.h"

#include <QString>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/sublayer.h"
#include "layers/layerdefaults.h"

GalvoTimings GalvoTimings::Of(const SubLayer& sub)
{
    GalvoTimings t;
    t.laserOn = sub.LaserOn_TC;
    t.laserOff = sub.LaserOff_TC;
    t.end = sub.End_TC;
    t.polygon = sub.Polygon_TC;
    t.jumpSpeed = sub.JumpSpeed;
    t.minJumpDelay = sub.MinJumpDelay;
    t.maxJumpDelay = sub.MaxJumpDelay;
    t.jumpDistLimit = sub.JumpDistLimit;
    return t;
}

GalvoTimings GalvoTimings::DeviceDefaults(const DeviceProfile& device)
{
    // A default-constructed sub-layer fills t first, so the reads below only have to overwrite the
    // keys the device has.
    GalvoTimings t = Of(SubLayer());
    device.GetInt(QStringLiteral("Default_LaserOn_TC"), t.laserOn);
    device.GetInt(QStringLiteral("Default_LaserOff_TC"), t.laserOff);
    device.GetInt(QStringLiteral("Default_End_TC"), t.end);
    device.GetInt(QStringLiteral("Default_Polygon_TC"), t.polygon);
    device.GetFloat(QStringLiteral("Default_JumpSpeed"), t.jumpSpeed);
    device.GetInt(QStringLiteral("Default_MinJumpDelay"), t.minJumpDelay);
    device.GetInt(QStringLiteral("Default_MaxJumpDelay"), t.maxJumpDelay);
    device.GetFloat(QStringLiteral("Default_MaxJumpDistance"), t.jumpDistLimit);
    return t;
}

bool ApplyCleanupPass(CutSetting& layer, int imageMode, bool enabled, const QString& cleanupName)
{
    if (!IsImageLayer(layer))
        return false;
    QVector<SubLayer>& subs = layer.subLayers;
    if (imageMode == ImageMode::Slice3D && enabled) {
        // An image layer has at least one sub-layer, so an appended pass lands at index 1; an
        // existing second sub-layer is reused, and repeated calls add no more.
        if (subs.size() < 2) {
            SubLayer cleanup;
            cleanup.subname = cleanupName;
            cleanup.type = CutType::Fill;
            cleanup.isCleanup = true;
            subs.append(cleanup);
        }
        subs[1].suboutput = true;
        if (subs[0].subname.isEmpty())
            subs[0].subname = QStringLiteral("3D Slice");
        return true;
    }
    // Without the isCleanup test, leaving slice mode would also silence an ordinary second
    // sub-layer.
    if (subs.size() >= 2 && subs.at(1).isCleanup)
        subs[1].suboutput = false;
    return false;
}
