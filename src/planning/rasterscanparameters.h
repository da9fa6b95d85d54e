#pragma once

#include <QVector>

class CutSetting;
class Protocol;
class RasterScanner;

// How one layer is scanned: what the rasterising stage hands the raster
// scanner for every entry of the layer, worked out once from the layer's
// first sub-layer, the machine's capabilities and its device profile.
struct RasterScanParameters {
    float interval = 0.1f;      // mm between lines of a fill (and of every cross-hatch)
    float imageInterval = 0.0f; // mm between lines of a bitmap: 25.4 / dpi; 0 for a dpi not above 0
    float overscan = 0.0f;      // mm of extra travel at each line end
    float gap = 0.0f;           // mm within which segments of one line join a region
    float angle = 0.0f;         // degrees, of the first pass
    float anglePerPass = 0.0f;  // degrees added for each further pass
    int passCount = 1;          // scans made into one path per repeat
    int repeats = 1;            // the layer's repeat count, at least 1
    bool bidirectional = true;
    bool grouped = false;       // flood fill: shapes scanned as connected regions
    bool snake = false;         // grouped output as a snake (galvo)
    bool crossHatch = false;
    // Scanner fields that depend on the machine.
    float lineShift = 0.0f;
    float startAdjust = 0.0f;
    float dotWidthHalf = 0.0f;
    bool squareLineChanges = false;

    // The parameters of a plan setting. Without a protocol the machine
    // answers nothing: no overscan, no flood fill, no galvo. With `preview`
    // the device's speed-dependent line offsets are left at 0.
    static RasterScanParameters For(const CutSetting& layer, Protocol* protocol, bool preview);

    // The angle of pass `pass` (0 first).
    float PassAngle(int pass) const { return angle + float(pass) * anglePerPass; }
    // The line interval for an entry: the image pitch for a bitmap.
    float IntervalFor(bool bitmap) const { return bitmap ? imageInterval : interval; }
    // Copies the machine-dependent fields into a scanner (threshold not touched).
    void Apply(RasterScanner& scanner) const;

    // The scans of one 3D slice pass made of n slices: slice k burns the grey
    // levels up to its threshold, alternately along and across the base angle.
    struct Slice {
        int threshold;
        float angle;
    };
    static QVector<Slice> SlicePlan(int slices, float baseAngle);
    // The threshold of the clean-up pass that follows slice k when every m-th
    // slice is cleaned up (255 burns everything left when flood is on).
    static int CleanupThreshold(int k, int m, int slices, bool flood);
};
