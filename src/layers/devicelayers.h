#pragma once

#include <QMap>
#include <QString>

class QDockWidget;

// The layer lists follow the current device: its default layers when the
// preference "LoadDefaultCutLayers" is on, else a fibre galvo's own layers
// or the layers saved in the preferences file.

// Refills both lists for the current device and announces the new lists
// (LayerListChanged). Nothing without a current device. Settings may be
// replaced by new objects: run only while no shapes refer to them.
void LoadDeviceCutSettings();

// Stores the lists with a fibre galvo device and, when asked, announces the
// change (DeviceChanged). Nothing without a device or while the device's
// default layers are in use.
void SaveDeviceCutSettings(bool notify);

// The main window's docks by their "DockState_" keys: shows or hides each as
// the current device last had it; docks the device holds nothing for stay.
void RestoreDockVisibility(const QMap<QString, QDockWidget*>& docks);

// Stores each dock's visibility under its key in the current device.
void SaveDockVisibility(const QMap<QString, QDockWidget*>& docks);
