#include "app/pendingslots.h"

namespace {
// Slots of the main window whose bodies are still empty, by topic. The work
// that fills a body removes the name here, and its controls come alive.
const char* const kNames[] = {
    // Window events and project files
    // Tool mode and tool dialogs
    // Preferences files
    // Machine, device and output commands
    "on_pbRescan_clicked",
    // Machine control and job execution
    // Editing commands and shape dialogs
    "on_actionCylinderProject_triggered",
    "on_actionPrint_and_Cut_triggered",
    "on_actionSettingsMenu_triggered",
    "on_actionSettingsTool_triggered",
    "settings_action_triggered",
    "f3_action_triggered",
    "on_actionUpload_new_Firmware_triggered",
    "on_actionTrace_Image_triggered",
    "on_actionEdit_Calibration_Value_triggered",
    "on_actionRotary_Setup_triggered",
    "on_actionCalibrate_Camera_Alignment_triggered",
    "on_actionCamera_Chooser_triggered",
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
