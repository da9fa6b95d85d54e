#include "app/pendingslots.h"

#include <initializer_list>

namespace {
// Slots of the main window whose bodies are still empty, by topic. The work
// that fills a body removes the name here, and its controls come alive.
// Lists, not arrays: either may be empty.
const std::initializer_list<const char*> kNames = {
    // Window events and project files
    // Tool mode and tool dialogs
    // Preferences files
    // Machine, device and output commands
    // Machine control and job execution
    // Editing commands and shape dialogs
};

// The controls whose only work is one of the slots above.
const std::initializer_list<const char*> kControls = {
    // None: every control of the window is live.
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

const QVector<QByteArray>& PendingSlots::Controls()
{
    static const QVector<QByteArray> controls = [] {
        QVector<QByteArray> list;
        for (const char* n : kControls)
            list.append(QByteArray(n));
        return list;
    }();
    return controls;
}
