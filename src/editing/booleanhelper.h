#pragma once

#include <QDialog>
#include <QVector>

#include <functional>
#include <memory>

#include "editing/undopreviewstep.h"

class QAbstractButton;
class Shape;
class UndoList;
namespace Ui {
class BooleanHelper;
}

// The "Boolean Assistant": tries union, intersection and both differences
// of the two selected shapes, one at a time, so the design shows the result
// of the button touched last. OK keeps it; every rejection takes it back.
class BooleanHelper : public QDialog
{
    Q_OBJECT

public:
    // What the assistant asks of the main window: run a boolean (codes of
    // the main window: 0 subtract, 1 intersection, 2 union) on the first
    // two selected shapes, and set the selection.
    struct Host {
        std::function<bool(int operation)> booleanOperation;
        std::function<void(const QVector<Shape*>&)> setSelection;
    };
    BooleanHelper(const QVector<Shape*>& selection, Host host, QWidget* parent = nullptr);
    ~BooleanHelper() override;

    int Current() const { return current; }
    bool Applied() const { return step.Applied(); }
    bool HoverPreview() const { return hoverPreview; }
    Ui::BooleanHelper* Form() const { return ui.get(); }

public slots:
    void doUnion();
    void doUnion_hover();
    void doIntersection();
    void doIntersection_hover();
    void doDifference1();
    void doDifference1_hover();
    void doDifference2();
    void doDifference2_hover();
    void doReset();
    void doReset_hover();
    void on_BooleanHelper_rejected();
    void on_BooleanHelper_finished(int result);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Apply(int value, int operation, bool swap, QAbstractButton* button);
    void CheckOnly(QAbstractButton* button);

    std::unique_ptr<Ui::BooleanHelper> ui;
    Host host;
    UndoPreviewStep step;
    bool hoverPreview = false;
    int current = 0;
    bool firstShow = true;
    QVector<Shape*> selection;
    QVector<Shape*> swapped;
};
