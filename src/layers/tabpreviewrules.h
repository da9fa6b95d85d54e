#pragma once

struct CutTabBlock;

// How the editor's tab count, tab maximum and limit boxes pull each other
// along in a layer's tab-preview block. Each returns true when it changed
// the other value, which the caller then shows in its box.

// Count n; with the limit on, a maximum below n is raised to n.
bool ApplyTabCount(CutTabBlock& preview, int n);
// Maximum n; a count above n is lowered to n.
bool ApplyTabCountMax(CutTabBlock& preview, int n);
// Limit on or off; turning it on with a count not below the maximum sets the
// maximum to the count.
bool ApplyTabLimit(CutTabBlock& preview, bool on);

// The smallest tab spacing in millimetres for a tab size in millimetres: one
// millimetre more than the tab, whatever unit the boxes show.
double TabSpacingMinimumMm(double tabSizeMm);
constexpr double kTabSpacingMaximumMm = 2000.0;
