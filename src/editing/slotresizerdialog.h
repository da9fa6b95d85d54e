#pragma once

#include <QDialog>
#include <QVector>

#include <memory>

#include "geometry/slotresizer.h"

class Shape;

namespace Ui {
class SlotResizerDialog;
}

// Adapts a design of interlocking parts to a new material thickness: takes
// the closed paths and rectangles of the selection, finds the slots or tabs
// of the old thickness within a tolerance and resizes them to the new one.
// Apply commits and stays open; OK commits once more and closes. Each commit
// that changed something is one undo step. The three values are kept for the
// next opening while the program runs.
class SlotResizerDialog : public QDialog
{
    Q_OBJECT

public:
    // The engine is the dialog's own; a test hands in one that records.
    explicit SlotResizerDialog(QWidget* parent = nullptr, std::unique_ptr<SlotResizer> engine = nullptr);
    ~SlotResizerDialog() override;

    // Keeps the usable shapes of the list, reports the others in the status
    // line and hands the kept ones to the engine.
    void SetSelection(const QVector<Shape*>& list);
    // Puts the engine's result into the design as one undo step "Resize
    // Slots" and returns the new selection; empty when nothing changed.
    QVector<Shape*> Commit();

    SlotResizer* Engine() const { return engine.get(); }
    const QVector<Shape*>& Shapes() const { return shapes; }
    Ui::SlotResizerDialog* Form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbApply_clicked();
    void on_sbOldSize_valueChanged(double value);
    void on_sbNewSize_valueChanged(double value);
    void on_sbTolerance_valueChanged(double value);
    void on_rbSlotDepth_clicked(bool checked);
    void on_rbSlotWidth_clicked(bool checked);
    void on_rbTabHeight_clicked(bool checked);

private:
    std::unique_ptr<Ui::SlotResizerDialog> ui;
    std::unique_ptr<SlotResizer> engine;
    QVector<Shape*> shapes;  // not owned
    bool firstShow = true;
};
