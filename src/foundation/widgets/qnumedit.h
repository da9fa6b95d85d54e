#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class KXSpinBox;
class QNumEdit;

// Told when the user has finished editing a QNumEdit.
class QNumEditChange
{
public:
    virtual ~QNumEditChange() = default;
    virtual void NumEditChanged(QNumEdit* sender, float value) = 0;
};

// A caption and a spin box in a row; reports finished edits to a listener
// when the text differs from the one its owner last stored.
class QNumEdit : public QFrame
{
    Q_OBJECT

public:
    QNumEdit(QWidget* parent, QNumEditChange* listener);

    QLabel* Label() const { return lblName; }
    KXSpinBox* SpinBox() const { return sbValue; }
    // The text the owner last showed; an edit that ends on it is not reported.
    void SetLastText(const QString& t) { lastText = t; }
    const QString& LastText() const { return lastText; }

private slots:
    void on_sbValue_valueChanged(double);
    void on_sbValue_editingFinished();

private:
    QLabel* lblName = nullptr;
    KXSpinBox* sbValue = nullptr;
    QNumEditChange* listener = nullptr;
    QString lastText;
    bool settingUp = true;
};
