#pragma once

#include <QDoubleSpinBox>

// A double spin box that leaves every key to the window's shortcuts instead
// of letting its line edit take them.
class KXSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit KXSpinBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};
