#pragma once

#include <QDialog>

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

// Asks for one number under a caption the caller sets, with the range and
// start value the caller sets on the spin box.
class EditGenericNumberDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditGenericNumberDialog(QWidget* parent = nullptr);

    QLabel* NumberLabel() const { return lblNumberLabel; }
    QDoubleSpinBox* Value() const { return sbValue; }
    // Puts the value into the box (clamped to the range the caller set).
    void SetValue(float value);

private:
    QLabel* lblNumberLabel = nullptr;
    QDoubleSpinBox* sbValue = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};
