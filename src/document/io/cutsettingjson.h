#pragma once

class CutSetting;
class QJsonObject;

// Reads one layer object. With a target the target is reset and given the
// layer table's entry for the index; without one the layer goes into the
// application's layer lists (the image list for "type" "Image"), changing
// the list's setting in place. Returns the setting read into, or null when
// the index names no setting of the list (the values are then discarded).
CutSetting* ReadCutSettingJson(const QJsonObject& json, CutSetting* target);

// Reads every layer object of the arrays "CutList" and "ToolCutList" of a
// preferences object into the application's layer lists, in place.
void ReadCutSettingListsJson(const QJsonObject& preferences);
