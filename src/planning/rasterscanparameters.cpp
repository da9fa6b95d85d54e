/*
 * Combines a layer's settings, the protocol's abilities and the device profile into one set of
 * scan values, and derives the thresholds and angles of 3D slices. For fills in the whole set;
 * Apply must then copy the machine-dependent part into a scanner before it scans, because the
 * other values travel as call arguments. The slice helpers depend on their arguments alone.
 */
#include "planning/rasterscanparameters.h"

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "controller/protocol.h"
#include "planning/rasterscanner.h"
#include "planning/smoothturnfactor.h"

RasterScanParameters RasterScanParameters::For(const CutSetting& layer, Protocol* protocol, bool preview)
{
    const SubLayer& sub = layer.GetSubLayer();
    const bool galvo = protocol && protocol->IsGalvo();
    DeviceProfile* profile = protocol ? protocol->GetDeviceProfile() : nullptr;

    RasterScanParameters p;
    p.interval = sub.interval;
    p.imageInterval = layer.dpi > 0.0f ? 25.4f / layer.dpi : 0.0f;
    const bool overscan = sub.overscan && protocol && protocol->SupportsOverscan();
    // A percentage of the speed: 2.5 percent at speed 200 gives 5 mm.
    if (overscan)
        p.overscan = sub.overscanPercent / 100.0f * sub.speed;
    // The gap follows the overscan where there is one. Otherwise it depends on the speed: 500
    // gives 1 mm on a galvo and 20 mm elsewhere.
    if (overscan)
        p.gap = p.overscan;
    else
        p.gap = galvo ? sub.speed / 500.0f : sub.speed * 0.04f;

    p.angle = sub.angle;
    if (sub.autoRotate)
        p.angle += sub.autoRotateOffset;
    if (profile && profile->MirrorY) {
        // A mirrored Y axis turns the scan lines round; keep the angle in (-180, 180].
        p.angle += 180.0f;
        // For example, 90 becomes 270 and then -90.
        if (p.angle > 180.0f)
            p.angle -= 360.0f;
    }

    p.anglePerPass = sub.anglePerPass;
    if (sub.numPasses >= 2 && sub.anglePerPass != 0.0f) {
        p.passCount = sub.numPasses;
        // Passes adding up to whole turns are divided by a factor chosen from the number of turns:
        // 12 passes of 30 degrees make one turn, while 5 passes of 30 stay 5.
        const double total = std::fabs(double(sub.numPasses) * double(sub.anglePerPass));
        if (std::fmod(total, 360.0) < 1e-4)
            p.passCount = sub.numPasses / SmoothTurnFactor(int(std::lround(total / 360.0)));
    }
    p.repeats = layer.globalRepeat > 1 ? layer.globalRepeat : 1;

    p.bidirectional = sub.bidir;
    p.grouped = sub.floodFill && protocol && protocol->SupportsFloodFill();
    p.snake = galvo;
    p.crossHatch = sub.crossHatch;

    if (profile && !preview) {
        const ScanOffsetEntry offset = profile->GetScanOffset(sub.speed);
        p.lineShift = offset.LineShift;
        p.startAdjust = offset.StartAdjust;
    }
    p.dotWidthHalf = sub.useDotCorrection ? sub.dotWidth / 2.0f : 0.0f;
    p.squareLineChanges = protocol && protocol->SquareLineChanges();
    return p;
}

void RasterScanParameters::Apply(RasterScanner& scanner) const
{
    scanner.lineShift = lineShift;
    scanner.startAdjust = startAdjust;
    scanner.dotWidthHalf = dotWidthHalf;
    scanner.squareLineChanges = squareLineChanges;
    scanner.snake = snake;
}

QVector<RasterScanParameters::Slice> RasterScanParameters::SlicePlan(int slices, float baseAngle)
{
    QVector<Slice> plan;
    // Four slices get thresholds 255, 192, 128 and 64, with the odd ones turned by 90 degrees.
    for (int k = 0; k < slices; ++k)
        plan.append(Slice{255 - (k * 255 / slices), baseAngle + ((k & 1) ? 90.0f : 0.0f)});
    return plan;
}

int RasterScanParameters::CleanupThreshold(int k, int m, int slices, bool flood)
{
    if (flood || slices <= 0)
        return 255;
    // This equals the threshold of the first slice in the group just burned: with 4 slices and m =
    // 2, k = 3 gives 128, as slice 2 has.
    return 255 - ((k - m + 1) * 255 / slices);
}
