#pragma once

#include <QString>

class CutSetting;

// The template with the layer-setting tokens replaced by the values of
// `setting` (a text's own layer): "P" maximum power with "%", "S" speed in
// the display unit with its label, "c" the layer's name, "L" the current
// device's name, "C3" switches to vector layer 3 first, and so on; lower-case
// value letters print the bare value. Quoted text is literal. A null setting
// writes nothing for the value tokens.
QString FormatCutSettingText(const QString& text, const CutSetting* setting);
