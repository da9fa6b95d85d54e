#pragma once

#include <QString>

// The selector text of a style sheet rule from `position` up to its "{"
// (not included) or the end; backslash escapes (hexadecimal code, ended by
// white space) become their character. `position` ends on the "{" or at the
// end.
QString ReadCssSelector(const QString& text, int& position);
