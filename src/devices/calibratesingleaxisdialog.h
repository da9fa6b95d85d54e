#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CalibrateSingleAxisDialog;
}

// Corrects the scale of one axis from a size that was asked for and the size
// that was measured: adjusted = requested / measured x current. The caller
// sets the title and the current value, runs the dialog and reads
// AdjustedValue() after it was accepted; 0 (measured size 0) means "no
// correction".
class CalibrateSingleAxisDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CalibrateSingleAxisDialog(QWidget* parent = nullptr);
    ~CalibrateSingleAxisDialog() override;

    void SetTitle(const QString& text);
    void SetCurrentValue(double value);
    double AdjustedValue() const { return adjustedValue; }

private slots:
    void on_sbRequested_valueChanged(double value);
    void on_sbMeasured_valueChanged(double value);

private:
    void Recompute();

    std::unique_ptr<Ui::CalibrateSingleAxisDialog> form;
    double requestedSize = 100.0;
    double measuredSize = 100.0;
    double currentValue = 0.0;
    double adjustedValue = 0.0;
};
