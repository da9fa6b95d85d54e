#pragma once

#include <QMargins>
#include <QRect>

// Where the main window goes on the screen. A window that opens larger than
// the screen hides the controls at its edges (the laser panel's Start
// button), and one whose title bar lies above the screen cannot be moved
// any more: every placement goes through here.
class WindowPlacement
{
public:
    // The frame rectangle (decorations included) that `wanted` becomes on a
    // screen whose free area is `available`: no larger than the free area,
    // and moved, as little as possible, so that it lies inside it; the top
    // edge (the title bar) is never above the free area.
    static QRect Fit(const QRect& wanted, const QRect& available);

    // The frame rectangle of a window of `frameSize` that opens without a
    // stored place: as large as it asks for but no larger than the free
    // area, centred in it.
    static QRect FirstPlace(const QSize& frameSize, const QRect& available);
};
