#pragma once

#include "foundation/point2.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QTransform>
#include <QVector>
#include <QWidget>

// Shows a picture the user pans with the mouse and zooms with the wheel, with
// red crosses on points its owner marks. The zoom is relative to fitting
// fitW x fitH into the window. Every change of view is reported so that two
// of these can be kept in step.
//
// Owners set the picture, the reduced copy, the image rectangle, the fit
// extent, the markers and the flags directly, then call UpdateViewTransform
// and repaint.
class BitmapInteractionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BitmapInteractionWidget(QWidget* parent = nullptr);

    void UpdateViewTransform();
    void ZoomBy(float factor);

    // Shows the image (inverted first when `invert` is set) without touching
    // the rectangle, centre or zoom; with `halfSize` a half-size copy is kept
    // for display when zoomed out.
    void SetImage(const QImage& image);
    // Shows the image and, unless an extent was fixed, fits the view to it.
    void SetImageAndFitView(const QImage& image);
    // Fixes the extent of the image in view units. With reset the view is
    // refitted; without, it keeps showing the same relative point.
    void SetImageExtent(float width, float height, bool reset);
    // The image-to-view transform, then a repaint.
    void SetImageTransform(const QTransform& transform);
    // Sets centre (as fractions of the image rectangle) and zoom without
    // emitting anything, so that two coupled views never echo each other.
    void FollowCenter(const Point2& relative);
    void FollowScale(float newScale);

    QVector<QPointF> markers; // in the coordinates of the view transform
    float minZoom = 1;
    float maxZoom = 20;
    // The area the view centre may move in; the reported centre is relative to it.
    float imageRectX = 0, imageRectY = 0, imageRectW = 0, imageRectH = 0;
    float fitW = 1, fitH = 1;
    float centerX = 0, centerY = 0;
    float zoom = 0.92f;
    float pixelSize = 1; // content units per screen pixel
    float fitScale = 1;  // screen pixels per content unit
    float refW = 1, refH = 1;
    float xSign = 1, ySign = -1;
    int wheelRemainder = 0;
    bool interactive = true;
    bool dragging = false;
    bool useRefSize = false;
    bool snapToPixels = false;
    bool showOutline = false;
    bool invert = false;      // show the colour channels inverted
    bool halfSize = false;    // keep reducedPicture as a half-size copy
    bool fixedExtent = false; // set by SetImageExtent
    float extentW = 0, extentH = 0;
    int lastMouseX = 0, lastMouseY = 0;
    QTransform flipTransform;        // content to picture
    QTransform flipTransformInverse; // picture to content
    QTransform inverseView;          // screen to content
    QTransform view;                 // content to screen
    QPixmap picture;
    QPixmap reducedPicture; // drawn instead when shown below 0.75 of full size

private:
    // The 32-bit pixels behind `picture` when it was made from a 1-bit or
    // 8-bit grey image: kept from one image to the next of the same size,
    // so that a refresh writes into memory it already has.
    QImage displayPixels;
    bool FillDisplayPixels(const QImage& image);

public:

signals:
    void imageDoubleClicked(QPointF& pt);
    void viewCenterChanged(Point2 newCenter);
    void viewScaleChanged(float newScale);
    void viewCenterAndScaleChanged(Point2 newCenter, float newScale);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    Point2 NormalizedCenter() const;
    float ClampedZoom(float z) const;
    void Paint();
};
