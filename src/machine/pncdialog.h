#pragma once

#include <QDialog>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class PnCDialog;
}

// The Print and Cut wizard: one button a step (first target, second target
// with a jog to where the selection lies on the sheet, then scaled or
// unscaled alignment). It keeps no data: every step is the main window's
// print-and-cut action, and the page shown follows the two targets.
class PnCDialog : public QDialog
{
    Q_OBJECT

public:
    // What the wizard reads of the targets.
    struct TargetState
    {
        bool firstValid = false;
        bool secondValid = false;
        QPointF firstCentre;   // design point of the first target (mm)
        QPointF firstMachine;  // head position read for it (mm)
    };

    // The main window's side of the wizard.
    struct Actions
    {
        std::function<void()> setFirstTarget;
        std::function<void()> setSecondTarget;
        std::function<void()> alignScaled;
        std::function<void()> alignUnscaled;
        std::function<void()> reset;
        std::function<TargetState()> targets;
        // Bounds of the current selection; nothing when nothing is selected.
        std::function<std::optional<QRectF>()> selectionBounds;
        // Moves the head to a machine point (mm).
        std::function<void(QPointF&)> moveTo;
    };

    PnCDialog(Actions actions, QWidget* parent = nullptr);
    ~PnCDialog() override;

    // The page for the targets' state: 2 with both valid, 1 with the first
    // only, 0 with neither; the second alone keeps `current`.
    static int PageFor(bool firstValid, bool secondValid, int current);

    int CurrentPage() const;
    // Shows the page the targets call for and makes its Set button the one
    // Enter presses.
    void UpdatePage();

private slots:
    void on_pbSetFirst_clicked();
    void on_pbSetSecond_clicked();
    void on_pbAlignOutput_clicked(bool);
    void on_pbAlignOutputNoSC_clicked(bool);
    void on_pbReset_clicked();
    void on_pbJogToSel_clicked();

private:
    std::unique_ptr<Ui::PnCDialog> ui;
    Actions actions;
};
