#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/point2.h"

class QPainter;

namespace Ui {
class GalvoCorrectionTest;
}

// A preview of galvo lens-correction factors: from bulge, skew and
// trapezoid per axis it computes the two 65 x 65 displacement tables of the
// board's grid and shows how a 3 x 3 grid of a given size on a field of a
// given size and scale would be drawn through them (a 512 x 512 picture,
// and the side and diagonal lengths in the debug log). It talks to no
// device and changes no settings.
class GalvoCorrectionTest : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kGrid = 65;

    explicit GalvoCorrectionTest(QWidget* parent = nullptr);
    ~GalvoCorrectionTest() override;

    // Galvo units (signed, 65536 across the field) in and out, through the
    // tables with bilinear weights; points beyond the grid take its edge
    // nodes. Before the first table computation the point passes unchanged.
    Point2 ApplyCorrection(const Point2& galvo) const;

    // Sign-and-magnitude words, [row][column] at row x 65 + column.
    const std::vector<uint16_t>& XTable() const { return xTable; }
    const std::vector<uint16_t>& YTable() const { return yTable; }
    Ui::GalvoCorrectionTest* Form() const { return ui.get(); }

public slots:
    void UpdateBoth();
    void UpdateView();
    void ComputeDistortionCorrection();

private slots:
    void on_sbField_valueChanged(double);
    void on_sbSize_valueChanged(double);
    void on_sbXScale_valueChanged(double);
    void on_sbYScale_valueChanged(double);
    void on_sbXBulge_valueChanged(double);
    void on_sbYBulge_valueChanged(double);
    void on_sbXTrap_valueChanged(double);
    void on_sbYTrap_valueChanged(double);
    void on_sbXSkew_valueChanged(double);
    void on_sbYSkew_valueChanged(double);

private:
    void DrawCorrectedLine(QPainter& painter, const Point2& a, const Point2& b) const;

    std::unique_ptr<Ui::GalvoCorrectionTest> ui;
    float scaleX = 100, scaleY = 100;
    float bulgeX = 1, bulgeY = 1, skewX = 1, skewY = 1, trapezoidX = 1, trapezoidY = 1;
    bool tablesReady = false;
    std::vector<uint16_t> xTable;
    std::vector<uint16_t> yTable;
};
