#pragma once

#include <QByteArray>
#include <QSet>

// The main window's slots whose work is not built yet. Their bodies are empty;
// the window disables every control that reaches only such slots and gives it
// a tool tip that says so.
class PendingSlots
{
public:
    static const QSet<QByteArray>& Names();
    static bool Contains(const QByteArray& slotName);
};
