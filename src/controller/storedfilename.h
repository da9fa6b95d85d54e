#pragma once

#include <QString>

// A stored file's name as the controller sent it can hold anything: line
// ends, escape sequences, markup, a megabyte of text. This is the form it
// is shown in: every control character written as \xNN (a backslash as
// \\), and at most kMostShownNameChars characters, the cut marked with "...".
// The name itself, unchanged, is what goes back to the controller.
constexpr int kMostShownNameChars = 255;
QString StoredFileDisplayName(const QString& name);
