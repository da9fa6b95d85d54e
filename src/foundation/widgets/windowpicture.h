#pragma once

class QWidget;

// Makes the picture a shown top-level window is painted into (its backing
// store) present for writing at once, instead of one page fault per 4 KiB
// page as its first paint fills it. Worth it for a large window shown while
// other threads work (the first picture of a 1000 x 600 dialog is some 600
// pages; on virtual machines a fault costs tens of microseconds). Call it
// from the window's show event: the picture is sized to the window here,
// which the first paint then finds done. A hint only: a window without a
// picture of its own yet, or one in memory that the system will not
// populate, is painted as before.
void MakeWindowPicturePresent(QWidget* window);
