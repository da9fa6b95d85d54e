#pragma once

// The one description of every sub-layer member. SubLayer declares its
// members from it, and defaults, copying, comparison and both encodings
// walk the descriptor table built from it, so none of them can miss a field.
//
// X(name, kind, default, changedId, compareOrder, xmlOrder, jsonOrder, flags)
//   name          member name, also its key in XML and JSON
//   kind          Int (qint32), Float, Bool or String
//   default       value of a default-constructed SubLayer
//   changedId     id reported by GetChangedFields; 46 for members that only
//                 count as "the whole setting changed"; -1 never compared
//   compareOrder  position in the ordered part of the comparison, -1 for the
//                 members that only put 46 at the front of the list
//   xmlOrder      position among the XML values, -1 not in XML; 0 is the
//                 "type" attribute of an indexed sub-layer element
//   jsonOrder     position among the JSON keys, -1 not in JSON; 0 is "type"
//   flags         SubLayerField::Flag bits, 0 for none
//
// Rows are in declaration order.
#define KX_SUBLAYER_FIELDS(X) \
    X(type,                  Int,    0,       0,  0, 0,  0,  SubLayerField::TypeKey | SubLayerField::Always) \
    X(suboutput,             Bool,   true,    46, -1, 1,  1,  0) \
    X(minPower,              Float,  20.0f,   2,  1, 2,  2,  0) \
    X(maxPower,              Float,  20.0f,   3,  2, 3,  3,  SubLayerField::Always) \
    X(minPower2,             Float,  20.0f,   5,  3, 5,  5,  0) \
    X(maxPower2,             Float,  20.0f,   6,  4, 6,  6,  SubLayerField::Always) \
    X(enableLaser1,          Bool,   true,    29, 12, 13, 16, 0) \
    X(enableLaser2,          Bool,   false,   30, 13, 14, 17, 0) \
    X(defaultPower1,         Bool,   false,   4,  10, 4, 4,  0) \
    X(defaultPower2,         Bool,   false,   7,  11, 7, 7,  0) \
    X(defaultSpeed,          Bool,   false,   9,  9, 9,  9,  0) \
    X(frequency,             Int,    20000,   52, 38, 21, 30, 0) \
    X(overrideFrequency,     Bool,   false,   46, -1, 22, 31, 0) \
    X(speed,                 Float,  100.0f,  8,  5, 8,  8,  SubLayerField::Always) \
    X(kerf,                  Float,  0.0f,    10, 6, 10,  10, 0) \
    X(zOffset,               Float,  0.0f,    11, 7, 11,  11, 0) \
    X(uOffset,               Float,  0.0f,    12, 8, 12, 12, 0) \
    X(numPasses,             Int,    1,       31, 22, 46, 13, 0) \
    X(zPerPass,              Float,  0.0f,    32, 23, 47, 14, 0) \
    X(startDelay,            Float,  0.0f,    46, -1, 15, 24, 0) \
    X(endDelay,              Float,  0.0f,    46, -1, 16, 25, 0) \
    X(throughPower,          Float,  0.0f,    46, -1, 17, 26, 0) \
    X(throughPower2,         Float,  0.0f,    46, -1, 18, 27, 0) \
    X(enableCutThroughStart, Bool,   false,   46, -1, 19, 28, 0) \
    X(enableCutThroughEnd,   Bool,   false,   46, -1, 20, 29, 0) \
    X(perforate,             Bool,   false,   46, -1, 49, 18, 0) \
    X(perfLen,               Float,  0.1f,    46, -1, 50, 19, 0) \
    X(perfSkip,              Float,  0.1f,    46, -1, 51, 20, 0) \
    X(dotMode,               Bool,   false,   46, -1, 52, 21, 0) \
    X(dotTime,               Float,  0.0f,    46, -1, 53, 22, 0) \
    X(dotSpacing,            Float,  0.1f,    46, -1, 54, 23, 0) \
    X(PPI,                   Int,    200,     46, -1, 23, 32, 0) \
    X(enablePPI,             Bool,   false,   46, -1, 24, 33, 0) \
    X(runBlower,             Bool,   true,    19, 14, 39, 48, 0) \
    X(autoBlower,            Bool,   false,   20, 15, 40, 49, 0) \
    X(blowerSpeedOverride,   Bool,   false,   46, -1, 41, 50, 0) \
    X(blowerSpeedPercent,    Float,  100.0f,  46, -1, 42, 51, 0) \
    X(overcut,               Float,  0.0f,    13, 16, 43, 52, 0) \
    X(rampLength,            Float,  0.0f,    46, -1, 44, 53, 0) \
    X(rampOuter,             Bool,   false,   46, -1, 45, 54, 0) \
    X(leadIn,                Bool,   false,   41, 17, 55, 55, SubLayerField::LeadBlock) \
    X(leadOut,               Bool,   false,   42, 18, 56, 56, SubLayerField::LeadBlock) \
    X(leadLength,            Float,  0.0f,    44, 19, 57, 57, SubLayerField::LeadBlock | SubLayerField::Always) \
    X(leadAngle,             Float,  0.0f,    43, 20, 58, 58, SubLayerField::LeadBlock | SubLayerField::Always) \
    X(leadStyle,             Int,    1,       45, 21, 59, 59, SubLayerField::LeadBlock | SubLayerField::Always | SubLayerField::LeadStyleText) \
    X(bidir,                 Bool,   true,    21, 25, 61, 61, 0) \
    X(crossHatch,            Bool,   false,   22, 26, 62, 62, 0) \
    X(floodFill,             Bool,   false,   28, 37, 69, 69, 0) \
    X(autoRotate,            Bool,   false,   34, 30, 72, 72, 0) \
    X(scanOpt,               Int,    2,       14, 27, 60, 60, SubLayerField::ScanOptText) \
    X(interval,              Float,  0.1f,    35, 28, 70, 70, 0) \
    X(angle,                 Float,  0.0f,    36, 29, 71, 71, 0) \
    X(anglePerPass,          Float,  0.0f,    33, 24, 48, 15, 0) \
    X(autoRotateOffset,      Float,  0.0f,    -1, -1, -1, -1, 0) \
    X(dotWidth,              Float,  0.08f,   25, 34, 66, 66, 0) \
    X(useDotCorrection,      Bool,   false,   26, 35, 67, 67, 0) \
    X(isCleanup,             Bool,   false,   46, 36, 68, 68, 0) \
    X(overscan,              Bool,   true,    23, 31, 63, 63, 0) \
    X(overscanPercent,       Float,  2.5f,    24, 32, 64, 64, 0) \
    X(dccValue,              Float,  100.0f,  46, 33, 65, 65, 0) \
    X(QPulseWidth,           Float,  200.0f,  53, 39, 25, 34, 0) \
    X(LaserOn_TC,            Int,    100,     46, -1, 26, 35, 0) \
    X(LaserOff_TC,           Int,    100,     46, -1, 27, 36, 0) \
    X(End_TC,                Int,    100,     46, -1, 28, 37, 0) \
    X(Polygon_TC,            Int,    100,     46, -1, 29, 38, 0) \
    X(JumpSpeed,             Float,  4000.5f, 46, -1, 30, 39, 0) \
    X(MinJumpDelay,          Int,    10,      46, -1, 31, 40, 0) \
    X(MaxJumpDelay,          Int,    85,      46, -1, 32, 41, 0) \
    X(JumpDistLimit,         Float,  10.0f,   46, -1, 33, 42, 0) \
    X(wobbleStep,            Float,  0.05f,   46, -1, 34, 43, 0) \
    X(wobbleSize,            Float,  0.1f,    46, -1, 35, 44, 0) \
    X(wobbleEnable,          Bool,   false,   46, -1, 36, 45, 0) \
    X(OverrideGalvoTimings,  Bool,   false,   46, -1, 38, 47, 0) \
    X(useAltSource,          Bool,   false,   46, -1, 37, 46, 0) \
    X(tabsEnabled,           Bool,   false,   50, 40, 73, 73, 0) \
    X(plannerFlag,           Bool,   true,    -1, -1, -1, -1, 0) \
    X(subname,               String, QString(), 46, -1, 74, 74, 0) \
    X(forceConstantPower,    Bool,   false,   46, -1, 75, 75, 0)
