#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The scan-pattern indicator of the layer settings editor: a picture of the
// scan direction turned to the scan angle, so that the user sees which way
// the head will sweep.

// Canvas sides of the indicator: vector fills and image scans.
constexpr int kVectorScanPictureSize = 110;
constexpr int kImageScanPictureSize = 80;

// Resource path of the pattern picture: the offset-fill picture, else the
// back-and-forth or one-way picture by the direction flag.
QString ScanPatternPictureName(bool offset, bool bidirectional);

// Draws `picture` centred on a square canvas of `size` pixels filled with
// `background`, scaled to 70 % of the canvas and turned counter-clockwise on
// screen by `angleDegrees`. `mirrored` flips it horizontally and turns it the
// other way (the machine's mirrored output shows the scan that way);
// `crossHatch` adds a faint copy turned 90 degrees further.
QPixmap DrawScanPattern(const QPixmap& picture, int size, double angleDegrees, bool mirrored,
                        bool crossHatch, const QColor& background);
