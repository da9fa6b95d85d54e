#pragma once

#include <QDialog>

#include <memory>

#include "foundation/point2.h"

class Shape;

namespace Ui {
class MeasureToolDialog;
}

// The read-out of the measure tool, shown beside the canvas while that tool
// is active: the statistics of a whole shape, the geometry of one segment of
// a shape, or the distance between two points the user drags out. The
// canvas tool feeds it on every mouse move; a button switches the values
// between millimetres and inches. The main window's close handler returns
// the canvas to the selection tool when the user closes it.
class MeasureToolDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MeasureToolDialog(QWidget* parent = nullptr);
    ~MeasureToolDialog() override;

    // A whole shape, or none to clear the read-out.
    void SetShape(Shape* shape);
    // One segment (an index into the outline's prims) of a shape.
    void SetSegment(Shape* shape, int segment);
    // The distance between two points in world millimetres.
    void SetPoints(const Point2& start, const Point2& end);

    void Refresh();

    Ui::MeasureToolDialog* Form() const { return ui.get(); }
    bool InMillimetres() const { return metric; }
    // Every value label's text, one a line in form order (for logs and tests).
    QString ReadOut() const;
    // How often the shape statistics were computed (they are cached per shape).
    int StatisticsComputed() const { return statisticsComputed; }

    // The length of a cubic Bezier by chords, stepping at a parameter that
    // keeps each chord within 0.001 of the curve; 0 for a curve whose points
    // all coincide.
    static double BezierLength(const Point2& p0, const Point2& c0, const Point2& c1, const Point2& p1);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_MeasureToolDialog_finished(int result);
    void on_pbUnits_clicked();

private:
    void ClearShapeFields();
    void ClearPointFields();
    void ShowShapeStatistics();
    void ShowSegment();
    void ShowPoints();
    QString Length(double mm) const;
    QString XY(const Point2& mmPoint) const;
    QString AngleOf(const Point2& difference) const;
    void SetUnitsButton();
    // The measured shape when it still stands in the current document.
    Shape* LiveShape() const;

    std::unique_ptr<Ui::MeasureToolDialog> ui;
    int mode = 0;  // 0 nothing, 1 shape, 2 segment, 3 two points
    Shape* shape = nullptr;        // not owned
    Shape* shownShape = nullptr;   // whose statistics are on show; not owned, compared only
    int segment = -1;
    Point2 start;
    Point2 end;
    bool metric = true;
    int decimals = 2;
    bool firstShow = true;
    int statisticsComputed = 0;
};
