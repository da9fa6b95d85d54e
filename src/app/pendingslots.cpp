#include "app/pendingslots.h"

namespace {
// Slots of the main window whose bodies are still empty, by topic. The work
// that fills a body removes the name here, and its controls come alive.
const char* const kNames[] = {
    // Window events and project files
    // Tool mode and tool dialogs
    // Preferences files
    // Machine, device and output commands
    // Machine control and job execution
    // Editing commands and shape dialogs
    "on_actionNest_Selected_triggered",
    "on_actionResize_Slots_triggered",
    "actionResize_Slots_closed",
};
} // namespace

const QSet<QByteArray>& PendingSlots::Names()
{
    static const QSet<QByteArray> names = [] {
        QSet<QByteArray> set;
        for (const char* n : kNames)
            set.insert(QByteArray(n));
        return set;
    }();
    return names;
}

bool PendingSlots::Contains(const QByteArray& slotName) { return Names().contains(slotName); }
