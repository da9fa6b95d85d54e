#pragma once

#include <QDockWidget>

class QLineEdit;
class QPlainTextEdit;

// The console panel: the lines the machine and the program report, and a
// command entry that stays disabled until commands can be sent.
class ConsoleWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit ConsoleWidget(QWidget* parent = nullptr);

    // One line as sent, never read as markup; an error line is marked (red).
    void AppendLine(const QString& line, bool error = false);
    QString Text() const;
    // Whether line `index` (from 0) of what is kept was marked as an error.
    bool LineIsError(int index) const;

private:
    QPlainTextEdit* output_ = nullptr;
    QLineEdit* command_ = nullptr;
    bool hasLines_ = false;
};
