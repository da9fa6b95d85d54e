#pragma once

#include <QByteArray>
#include <QSet>

#include <QVector>

// The main window's slots whose work is not built yet (their bodies are
// empty) and, written out beside them, the controls that reach only such
// slots: the window disables those controls and gives each a tool tip that
// says so. Every other control is live.
class PendingSlots
{
public:
    static const QSet<QByteArray>& Names();
    static bool Contains(const QByteArray& slotName);
    // Object names of the window's pending controls.
    static const QVector<QByteArray>& Controls();
};
