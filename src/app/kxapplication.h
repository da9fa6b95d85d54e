#pragma once

#include <QApplication>
#include <QString>

// The application object. Its only addition is the platform's file-open
// event: the path is kept and, while a main window exists, handed to it.
class KXApplication : public QApplication
{
    Q_OBJECT

public:
    KXApplication(int& argc, char** argv);

    QString LastOpenedFile() const { return lastOpenedFile_; }

protected:
    bool event(QEvent* event) override;

private:
    QString lastOpenedFile_;
};
