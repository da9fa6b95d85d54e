#pragma once

#include <QDockWidget>
#include <QVector>

#include <memory>

#include "document/shapepropertyvalue.h"

class QLabel;
class Shape;
namespace Ui {
class ShapePropertiesWidget;
}

// The Shape Properties panel: a grid of the editable properties the
// selected shapes declare, "multi" where their values differ, and each edit
// recorded on the undo list (several shapes in one group).
class ShapePropertiesWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit ShapePropertiesWidget(QWidget* parent = nullptr);
    ~ShapePropertiesWidget() override;

    // The selection changed: takes the new list and rebuilds the grid.
    void SelectionChanged(const QVector<Shape*>& selection);
    // The shapes changed: shows their values again. Shapes that have left
    // the document (an undone paste) are let go of first.
    void ShapesModified();
    // Follows a change of the display units: lengths are shown again.
    void UpdateUnits() { Rebuild(); }
    void RetranslateTitle();

    void Rebuild();
    void RefreshValues();
    void ClearRows();
    void ApplyProperty(int index, const ShapePropertyValue& value);

    struct Row {
        int kind = 0;
        int index = 0;
        QLabel* label = nullptr;
        QWidget* editor = nullptr;
        bool edited = false;
    };
    const QVector<Row>& Rows() const { return rows; }
    const QVector<Shape*>& Shapes() const { return shapes; }

public slots:
    bool event(QEvent* e) override;
    void doubleSpinBox_valueChanged(double);
    void spinBox_valueChanged(int);
    void boolCheckbox_valueChanged(bool);

private:
    float DistanceFactor() const;
    bool FirstValue(const Row& row, ShapePropertyValue& value) const;
    bool AllHave(const Row& row, const ShapePropertyValue& value) const;

    std::unique_ptr<Ui::ShapePropertiesWidget> ui;
    QVector<Shape*> shapes;
    QVector<Row> rows;
    bool multi = false;
    bool sameKind = true;
    bool busy = false;
};
