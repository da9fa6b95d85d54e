#pragma once

#include <QDialog>

#include <memory>

class QTimer;
class TextShape;
class QTextOptions;
namespace Ui {
class EditTextDialog;
}

// "Edit Text Shape": edits a text's string in a multi-line editor with the
// text option bar below it. The canvas follows each key; the weld step of
// the layout waits until typing pauses for 400 ms. The caller keeps the
// clone taken at binding: after OK it records the change from the clone to
// the shape as one undo step, after Cancel it copies the clone back.
class EditTextDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RenderDelayMs = 400;

    explicit EditTextDialog(QWidget* parent = nullptr);
    ~EditTextDialog() override;

    void SetShape(TextShape* shape);
    TextShape* Shape() const { return shape; }
    // The shape as it was when bound.
    const TextShape* Clone() const { return clone.get(); }
    QTextOptions* Options() const;
    bool RenderPending() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // OK and Cancel however they come (buttons, Escape, a caller): the
    // timer stops and the flag of live editing is put back, so the final
    // outline is welded even when OK follows the last key at once.
    void done(int result) override;

private slots:
    void on_textEdit_textChanged();
    void onRenderTimer();

private:
    void SetShapeText(const QString& text);

    std::unique_ptr<Ui::EditTextDialog> ui;
    TextShape* shape = nullptr;
    std::unique_ptr<TextShape> clone;
    QString startText;
    bool liveEditingBefore = false;
    QTimer* renderTimer = nullptr;
};
