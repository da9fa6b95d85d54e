#pragma once

class QToolBar;

// Fits every tool button of the bar to icons of s pixels: (s + 2) x s on a
// vertical bar, (s + 2) x (s + 5) on a horizontal one. The bar's own
// overflow button keeps the size the bar's layout gives it.
void SetToolButtonSizes(QToolBar* bar, int s);
