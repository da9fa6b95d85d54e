#pragma once

#include <QDialog>
#include <QVector>

#include <memory>

#include "editing/undopreviewstep.h"

class Shape;
namespace Ui {
class CloseShapesWidget;
}

// "Close Paths": closes the selected open paths whose gaps are within the
// distance on the slider, at once for every slider position (after taking
// back the previous try), and says how many it closed. OK keeps the result;
// every rejection (Cancel, Escape, the title bar) takes it back.
class CloseShapesWidget : public QDialog
{
    Q_OBJECT

public:
    explicit CloseShapesWidget(const QVector<Shape*>& selection, QWidget* parent = nullptr);
    ~CloseShapesWidget() override;

    // The tolerance in mm of a slider position: finer steps at the low end.
    static float Tolerance(int sliderValue);
    bool Applied() const { return step.Applied(); }
    int FoundCount() const { return found; }
    int ClosedCount() const { return closed; }
    Ui::CloseShapesWidget* Form() const { return ui.get(); }

public slots:
    void on_hsTolerance_valueChanged(int);
    void on_buttonBox_rejected();
    void on_rbMoveEndsTogether_clicked();
    void on_rbJoinWithLine_clicked();

private:
    void Apply();

    std::unique_ptr<Ui::CloseShapesWidget> ui;
    QVector<Shape*> openPaths;
    UndoPreviewStep step;
    int found = 0;
    int closed = 0;
};
