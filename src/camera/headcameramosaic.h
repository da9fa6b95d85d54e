#pragma once

#include "foundation/point2.h"
#include "foundation/rect2.h"

#include <QImage>
#include <QVector>

#include <memory>

// Plans and assembles the mosaic of a camera that rides on the laser head:
// the grid of head positions that covers a capture rectangle, and the stills
// taken there, faded at their seams and painted into one image of the
// rectangle at mosaicScale pixels per millimetre.
class HeadCameraMosaic
{
public:
    // The largest mosaic: the scale is halved from 16 px/mm until it fits.
    static constexpr int kMaxWidth = 12000;
    static constexpr int kMaxHeight = 8000;

    struct Position
    {
        float x = 0;  // head position, mm
        float y = 0;
        int column = 0;  // the visit's index within its row
        int row = 0;
    };

    HeadCameraMosaic();

    void SetCameraResolution(float x, float y);

    // What the plan takes from the machine: the work area (the window's
    // alternative size) and the device's mirror flags.
    void SetWorkArea(float width, float height) { workWidth = width; workHeight = height; }
    void SetMirror(bool x, bool y) { mirrorX = x; mirrorY = y; }

    void Plan(const Rect2& captureRect, float startScale);
    // The head positions row by row, serpentine, clamped to the work area.
    QVector<Position> Positions() const;
    // Fades the tile's seams and paints it where a still taken with the head
    // at `headPosition` belongs.
    void AddTile(const QImage& tile, const Point2& headPosition, bool featherTop, bool featherLeft);
    // A copy of the tile at the resolution a 2592-pixel frame has on the bed.
    static QImage PrepareTile(const QImage& tile);
    // A picture over the mosaic's own pixels, for the canvas to hold (and
    // only read) while tiles keep arriving: nothing is copied, later tiles
    // show in it, and it keeps the pixels alive after the mosaic has gone.
    QImage SharedImage() const;

    float cameraOffsetX = 0;
    float cameraOffsetY = 0;
    float cameraResolutionX = 640;
    float cameraResolutionY = 480;
    float scaleX = 1;
    float scaleY = 1;
    float featherFraction = 0.125f;
    float stepFraction = 0.75f;
    float columns = 0;
    float rows = 0;
    float mosaicScale = 0;
    float tileWidth = 0;
    float tileHeight = 0;
    float stepX = 0;
    float stepY = 0;
    Rect2 captureRect;
    Rect2 travelRect;
    // The mosaic as tiles are painted into it. Its pixels belong to `store`,
    // so that SharedImage() can hand them out without this picture ever
    // becoming shared (painting into a shared picture would copy it).
    QImage image;

private:
    float workWidth = 0;
    float workHeight = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    std::shared_ptr<QImage> store;
};
