#pragma once

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;

// The text options bar on the "Text Options" toolbar: font and height of new
// and selected text. Disabled until a text shape can be bound to it.
class QTextOptions : public QWidget
{
    Q_OBJECT

public:
    explicit QTextOptions(QWidget* parent = nullptr);

    void SetDefaultFont(const QString& name, double heightMm);
    QString FontName() const;
    // The height in millimetres, whatever unit the box shows.
    double FontHeight() const;
    void Refresh();
    // Shows the height in the current display units' distance unit (the
    // height itself stays).
    void UpdateUnits();

private:
    QComboBox* font_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    double factor_ = 1.0; // shown value per millimetre
};
