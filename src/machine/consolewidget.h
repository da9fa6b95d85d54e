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

    void AppendLine(const QString& line);
    QString Text() const;

private:
    QPlainTextEdit* output_ = nullptr;
    QLineEdit* command_ = nullptr;
};
