#pragma once

#include <QDialog>

#include "foundation/point2.h"

class QLabel;
class Shape;

// The read-out of the measure tool, shown beside the canvas while that tool
// is active: a distance between two points, one segment of a shape, or a
// whole shape. The canvas tool feeds it; closing it ends the measuring.
class MeasureToolDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MeasureToolDialog(QWidget* parent = nullptr);

    // A two-point measurement: distance, the two offsets and the angle.
    void SetLine(const Point2& start, const Point2& end);
    // One segment of a shape; the read-out of shapes comes with the measure
    // tool, until then only the line read-out is filled.
    void SetSegment(const Shape* shape, int segment);
    // A whole shape, or none to clear the read-out.
    void SetShape(const Shape* shape);

    QString ReadOut() const;

private:
    void Show(const QString& text);

    QLabel* readOut_ = nullptr;
    const Shape* shape_ = nullptr;
    int segment_ = -1;
};
