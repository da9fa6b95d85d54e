#pragma once

#include <QDialog>
#include <QVector>

#include <memory>

#include "foundation/rect2.h"

class Shape;
class UndoGroup;
class QShowEvent;

namespace Ui {
class TaperWarpDialog;
}

// Prepares a design for a tapered object on a rotary (a tumbler wider at one
// end): the shapes are warped into a trapezoid whose one end is scaled by a
// correction factor from the object's top and bottom diameters, its length
// and the design's extent along the taper. The warp is shown in the document
// while the values change; the opener keeps it (pushes the pending group) or
// takes it back (undoes and deletes it).
class TaperWarpDialog : public QDialog
{
    Q_OBJECT

public:
    // The values the dialog starts with and keeps as they change, so that
    // the next dialog shows them again; the opener keeps them for the run.
    struct Values {
        int orientation = 0;
        double topDiameter = 100.0;
        double bottomDiameter = 90.0;
        double length = 150.0;
    };

    // `last` (may be null) is read at once and written on every change.
    explicit TaperWarpDialog(QWidget* parent = nullptr, Values* last = nullptr);
    ~TaperWarpDialog() override;

    // The shapes to warp and the union of their bounds.
    void SetShapes(const QVector<Shape*>& shapes);
    // Applies the warp of the current values to the document, replacing the
    // previous one; the pending group then holds it.
    void UpdateWarp();
    // The current warp, for the opener; null when nothing was warped.
    std::unique_ptr<UndoGroup> TakePendingGroup();
    // The correction factor of the current values (1 for no taper).
    double CorrectionFactor() const;

    Ui::TaperWarpDialog* Form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_cbOrientation_currentIndexChanged(int index);
    void on_sbTopDiam_valueChanged(double value);
    void on_sbLength_valueChanged(double value);
    void on_sbBotDiam_valueChanged(double value);

private:
    std::unique_ptr<UndoGroup> pendingGroup;
    std::unique_ptr<Ui::TaperWarpDialog> ui;
    QVector<Shape*> shapes;
    Rect2 bounds;
    float extent[2] = {0.0f, 0.0f};
    bool updating = false;
    Values* last = nullptr; // the opener's; not owned
};
