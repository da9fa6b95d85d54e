#pragma once

#include <QDockWidget>

#include <memory>

namespace Ui {
class VariableTextWidget;
}

// The "Variable Text" panel: the sequence of serial numbers (current, start,
// end, step, auto-advance) and the CSV merge file of the program's variable
// text settings. It steps the sequence, shows evaluated text while Test is
// held, and bakes every variable text of the document into plain text. It
// keeps no copy of the settings: it reads and writes the program's record.
class VariableTextWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit VariableTextWidget(QWidget* parent = nullptr);
    ~VariableTextWidget() override;

    void UpdateFromSettings();
    void Retranslate();

private slots:
    void on_sbCurrent_valueChanged(int value);
    void on_sbStart_valueChanged(int value);
    void on_sbEnd_valueChanged(int value);
    void on_sbIncrement_valueChanged(int value);
    void on_pbPrev_clicked();
    void on_pbNext_clicked();
    void on_pbReset_clicked();
    void on_pbClear_clicked();
    void on_pbBrowse_clicked();
    void on_pbTest_pressed();
    void on_pbTest_released();
    void on_cbAutoAdvance_stateChanged(int state);
    void on_pbBake_clicked();

private:
    void ShowCurrent();
    void ShowFile();
    void SetValue(qint32 field, int value);

    std::unique_ptr<Ui::VariableTextWidget> ui;
    bool updating = false;
};
