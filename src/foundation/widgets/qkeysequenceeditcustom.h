#pragma once

#include <QKeySequenceEdit>
#include <QPalette>

class QLineEdit;

// A shortcut editor that shows a green background while it has the focus,
// so that the user sees which field takes the next key.
class QKeySequenceEditCustom : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit QKeySequenceEditCustom(QWidget* parent = nullptr);

    QLineEdit* InnerEdit() const { return innerEdit; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ApplyStyle(const QString& sheet);

    QLineEdit* innerEdit = nullptr; // the editor's own child, may be absent
    QPalette savedPalette;
};
