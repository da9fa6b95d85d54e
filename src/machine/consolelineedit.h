#pragma once

#include <QLineEdit>
#include <QStringList>

// The console's command entry: Return adds the line to a recall history
// (newest first, at most 33 lines), Up and Down walk through it.
class ConsoleLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int kHistoryLimit = 33;

    explicit ConsoleLineEdit(QWidget* parent = nullptr);

    void AddToHistory(const QString& text);
    const QStringList& History() const { return history; }
    int HistoryPosition() const { return historyPos; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList history;  // index 0 is the most recent line
    int historyPos = -1;  // -1 while the user is not browsing
    QWidget* container = nullptr; // the parent it was made with; not owned
};
