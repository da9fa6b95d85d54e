#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every question, warning and notice of the program goes through these modal
// boxes, so that they all share the same pictures, button texts and keyboard
// shortcuts, and default to the main window as parent.

// OK box (yesNo false, result always true) or Yes/No question (result true
// exactly when Yes was pressed; Y and N answer, Escape answers No).
bool MessageBoxInformation(const QString& title, const QString& text, bool yesNo = false,
                           bool defaultYes = false, QWidget* parent = nullptr);
bool MessageBoxQuestion(const QString& title, const QString& text, bool yesNo = false,
                        bool defaultYes = false, QWidget* parent = nullptr);
bool MessageBoxWarning(const QString& title, const QString& text, bool yesNo = false,
                       bool defaultYes = false, QWidget* parent = nullptr);
bool MessageBoxCritical(const QString& title, const QString& text, bool yesNo = false,
                        bool defaultYes = false, QWidget* parent = nullptr);
bool MessageBoxTick(const QString& title, const QString& text, bool yesNo = false,
                    bool defaultYes = false, QWidget* parent = nullptr);
// Same without any picture; does not load the pictures.
bool MessageBoxPlain(const QString& title, const QString& text, bool yesNo = false,
                     bool defaultYes = false, QWidget* parent = nullptr);
bool MessageBoxWithIcon(const QString& title, const QString& text, const QPixmap& picture,
                        bool yesNo, bool defaultYes, QWidget* parent);

// OK plus one button worded by the caller. True when OK was pressed; Escape
// answers OK.
bool MessageBoxWarningOkOrCustom(const QString& title, const QString& text,
                                 const QString& secondLabel, bool defaultOk = true,
                                 QWidget* parent = nullptr);
bool MessageBoxCriticalOkOrCustom(const QString& title, const QString& text,
                                  const QString& secondLabel, bool defaultOk = true,
                                  QWidget* parent = nullptr);
bool MessageBoxOkOrCustom(const QString& title, const QString& text, const QString& secondLabel,
                          const QPixmap& picture, bool defaultOk, QWidget* parent);

// Three buttons worded by the caller. Returns 0, 1 or 2 for the first, second
// or third button; Escape and closing the window give 2. The default choice
// selects the default button: 0 the first, 1 the third, 2 the second, any
// other value none.
int MessageBoxQuestionChoice(const QString& title, const QString& text, const QString& first,
                             const QString& second, const QString& third, int defaultChoice = 0,
                             QWidget* parent = nullptr);
// `escapeChoice` (0, 1 or 2) is what Escape and closing the window answer.
int MessageBoxWarningChoice(const QString& title, const QString& text, const QString& first,
                            const QString& second, const QString& third, int defaultChoice = 0,
                            QWidget* parent = nullptr, int escapeChoice = 2);
int MessageBoxCriticalChoice(const QString& title, const QString& text, const QString& first,
                             const QString& second, const QString& third, int defaultChoice = 0,
                             QWidget* parent = nullptr);
int MessageBoxChoice(const QString& title, const QString& text, const QString& first,
                     const QString& second, const QString& third, const QPixmap& picture,
                     int defaultChoice, QWidget* parent, int escapeChoice = 2);

// Loads the five pictures once for the life of the process.
void LoadMessageBoxIcons();

// A parentless OK box without picture from 8-bit texts, usable when little of
// the program can be trusted (the crash report). With an argument the text is
// the printf-style formatting of the format with it (a string or a pointer).
void MessageBoxFormatted(const char* title, const char* format, const void* arg = nullptr);

// What a box asks, as handed to a responder in place of showing it.
struct MessageBoxCall
{
    QString title;
    QString text;
    QStringList buttons;    // button texts in the order they were added
    int defaultButton = -1; // index into buttons, -1 for none
    int escapeButton = -1;  // index the Escape key and closing the window answer
};

// Returns the index of the button pressed. Out of range counts as Escape.
using MessageBoxResponder = std::function<int(const MessageBoxCall&)>;

// Installs a responder that answers every box instead of showing it (for
// tests and scripted runs); an empty one restores the normal modal boxes.
// Returns the responder that was installed before.
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);
