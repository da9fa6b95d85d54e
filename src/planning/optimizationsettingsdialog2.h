#pragma once

#include <QDialog>
#include <QVector>
#include <memory>

class QKeyEvent;
struct OptimizeSettings;
namespace Ui {
class OptimizationSettingsDialog2;
}

// "Cut Optimization Settings": edits the current document's cut-order
// options, keeps the user's own defaults in the preferences and brings back
// those or the factory ones. Nothing reaches the document before Ok, and Ok
// marks it modified only when something changed.
class OptimizationSettingsDialog2 : public QDialog
{
    Q_OBJECT

public:
    // The kinds of the order list, kept as each row's user-role data.
    enum OrderKind { Group = 0, Layer = 1, Priority = 2 };

    explicit OptimizationSettingsDialog2(QWidget* parent = nullptr);
    ~OptimizationSettingsDialog2() override;

    void LoadFromDocument();
    void AddOrderItem(int kind);
    // Moves the kind to the front when it is listed, else appends it.
    void PushOrder(int kind);

    const QVector<int>& Order() const { return order; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void on_OptimizationSettingsDialog2_accepted();
    void on_pbOrderByGroup_clicked();
    void on_pbOrderByLayer_clicked();
    void on_pbOrderByPriority_clicked();
    void on_pbRemove_clicked();
    void on_cbByDirection_stateChanged(int state);
    void on_cbChooseBestStart_stateChanged(int state);
    void on_pbSetAsDefaults_clicked();
    void on_pbResetToDefaults_clicked();
    void on_cbHideBacklash_stateChanged(int state);
    void on_cbRemoveOverlaps_stateChanged(int state);

private:
    // Fills the controls from a settings block (the document's or the
    // defaults'), the backlash box last so that its handler applies.
    void LoadFrom(const OptimizeSettings& settings);
    // The controls' values written over the cut-order fields of `settings`.
    void StoreInto(OptimizeSettings& settings) const;
    void ClearOrder();
    int PositionOf(int kind) const;

    std::unique_ptr<Ui::OptimizationSettingsDialog2> ui;
    QVector<int> order;
};
