#pragma once

#include <QDialog>

#include <memory>

#include "geometry/shapeoptimizer.h"

class Shape;

namespace Ui {
class OptimizeShapesDialog;
}

// Reduces the nodes of the selected paths by smoothing them and fitting
// runs of segments to lines and arcs. Every change of a control puts the
// new result into the design at once as one undo step, after undoing the
// previous one, so that the canvas and the counts show it live; OK keeps
// the last result and Cancel takes it out again.
class OptimizeShapesDialog : public QDialog
{
    Q_OBJECT

public:
    // The sources are the Path shapes of the current selection. The
    // optimiser is the dialog's own; a test hands in one that records.
    explicit OptimizeShapesDialog(QWidget* parent = nullptr, std::unique_ptr<ShapeOptimizer> optimizer = nullptr);
    ~OptimizeShapesDialog() override;

    void Update();

    // The three distances in millimetres from the form.
    float SmoothDistance() const;
    float LineTolerance() const;
    float ArcTolerance() const;
    bool Applied() const { return applied; }
    ShapeOptimizer* Optimizer() const { return optimizer.get(); }
    Ui::OptimizeShapesDialog* Form() const { return ui.get(); }

private slots:
    void on_cbSmoothShapes_clicked();
    void on_hsSmoothDist_valueChanged(int value);
    void on_cbLineFit_clicked();
    void on_hsLineFit_valueChanged(int value);
    void on_cbArcFit_clicked();
    void on_hsArcFit_valueChanged(int value);

private:
    struct Counts {
        int points = 0;
        int lines = 0;
        int curves = 0;
    };
    static void Count(Shape* shape, Counts& counts);

    std::unique_ptr<Ui::OptimizeShapesDialog> ui;
    std::unique_ptr<ShapeOptimizer> optimizer;
    Counts source;
    bool applied = false;
};
