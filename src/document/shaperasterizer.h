#pragma once

#include <QTransform>

#include "foundation/rect2.h"

// Renders shapes into a transparent picture at a chosen resolution (Convert
// to Bitmap and the text dialog's path preview). The caller sets the
// resolution; SetupArea places a document rectangle on the pixel grid in the
// machine's axis orientation.
class ShapeRasterizer
{
public:
    // Fits the rectangle (document mm) into a picture of DPI / 25.4 pixels
    // per mm, rounded up, centred, with the device's mirror settings: x
    // mirrored when MirrorX is set, y mirrored unless MirrorY is set.
    void SetupArea(const Rect2& area);

    int DPI = 254;
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    QTransform pixelToDocument;
    QTransform documentToPixel;
    Rect2 pixelAreaDocument;   // the document rectangle the picture covers
    Rect2 pixelRect;           // 0, 0, pixel width, pixel height
    float squaredTolerance = 1.0f;
};
