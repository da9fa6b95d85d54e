#pragma once

#include <QObject>

class QAbstractEventDispatcher;

// Has the desktop's compose table (the dead-key and Compose-key sequences)
// read before the first key a text box gets. X11's input context reads the
// whole table at the first key press that reaches a focused text box, a few
// milliseconds that otherwise fall between a key (Return in a dialog's
// spin box) and what it does. Once a text box has the focus, the table is
// read at the next moment the event loop has nothing to do, as that first
// key would have it read: a modifier alone goes to the input context, which
// builds its table and, a modifier being no part of any sequence, changes
// nothing else. Only the compose input context is asked; another (an input
// method server) is left as it is, and so is a platform without one.
// A window whose work on other threads needs the cores at that moment (a
// dialog tracing a picture for its first preview) sets WaitProperty true on
// itself while that work runs: the reading waits for the first idle moment
// after it is set false again, still before any key the user presses next.
class ComposeTable : public QObject
{
    Q_OBJECT

public:
    // Watches the focus from now on, once a start; the object belongs to
    // the application and goes once it has asked.
    static void ReadAtFirstTextFocus();

    // Name of the boolean property looked up on the focused object and its
    // parents.
    static constexpr const char* WaitProperty = "composeTableWaits";

private:
    ComposeTable();
    void FocusChanged();
    void ReadNowIfTextHasFocus();
    // Whether the focused object or one of its parents asks the reading to wait.
    static bool AskedToWait();

    QAbstractEventDispatcher* idleSource = nullptr;
};
