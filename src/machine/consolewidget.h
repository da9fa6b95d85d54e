#pragma once

#include <QDockWidget>

#include <memory>

namespace Ui {
class ConsoleWidget;
}
class ConsoleLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// The "Console" panel: what the machine and the program report (error lines
// in dark red), a command entry with a recall history, the switch that
// echoes every command the stream sends, and six macro buttons whose labels
// and commands live in the current device ("Macro0_Label", "Macro0_Content"
// ... "Macro5_...").
class ConsoleWidget : public QDockWidget
{
    Q_OBJECT

public:
    static constexpr int kMacroCount = 6;
    // Longest line shown; a longer one is cut and marked.
    static constexpr int kMaxLineLength = 4096;

    explicit ConsoleWidget(QWidget* parent = nullptr);
    ~ConsoleWidget() override;

    // One line as plain text, never read as markup (control characters are
    // shown as replacement characters, an overlong line is cut); an error
    // line is dark red.
    void AddMessage(const QString& text, bool isError);
    void AppendLine(const QString& line, bool error = false) { AddMessage(line, error); }
    QString Text() const;
    // Whether line `index` (from 0) of what is kept was marked as an error.
    bool LineIsError(int index) const;

    void SetConsoleEnabled(bool enabled);
    // The six button texts from the current device's labels; with a
    // protocol that takes it, the echo switch is applied to it again.
    void RefreshMacroButtons();
    // Sends macro n (0-5) of the current device; false when nothing went out.
    bool RunMacro(int n);
    // Runs "Edit Macro" for macro n; true when it was stored.
    bool EditMacro(int n);
    void RetranslateUi();

    ConsoleLineEdit* Entry() const;
    QPlainTextEdit* View() const;
    QPushButton* MacroButton(int n) const;
    // The context menu of the message view, built but not shown.
    QMenu* BuildViewMenu();

    // The message shown when a typed command or a macro was refused.
    static QString NotSentText();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void SendEnteredLine();
    void on_pbMacro_0_clicked();
    void on_pbMacro_1_clicked();
    void on_pbMacro_2_clicked();
    void on_pbMacro_3_clicked();
    void on_pbMacro_4_clicked();
    void on_pbMacro_5_clicked();
    void on_cbVerbose_stateChanged(int state);
    void on_teConsole_customContextMenuRequested(const QPoint& pos);

private:
    // A line for the console through the main window's message queue, so
    // that it lands in order with what the machine reports.
    void Report(const QString& text, int code);
    void ApplyVerbose();

    std::unique_ptr<Ui::ConsoleWidget> ui;
};
