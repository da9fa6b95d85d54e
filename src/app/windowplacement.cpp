/*
 * Cuts and shifts window rectangles to a screen's free area; an empty area leaves position and
 * size unchanged.
 */
#include "app/windowplacement.h"

#include <algorithm>

QRect WindowPlacement::Fit(const QRect& wanted, const QRect& available)
{
    if (available.isEmpty())
        return wanted;
    const int width = std::min(wanted.width(), available.width());
    const int height = std::min(wanted.height(), available.height());
    // The size is cut first, so the upper bound cannot fall below the lower one, which std::clamp
    // requires. A full-width window leaves left() as the only choice.
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - width);
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - height);
    return QRect(x, y, width, height);
}

QRect WindowPlacement::FirstPlace(const QSize& frameSize, const QRect& available)
{
    QRect rect(QPoint(0, 0), frameSize);
    if (available.isEmpty())
        return rect;
    rect.setSize(rect.size().boundedTo(available.size()));
    rect.moveCenter(available.center());
    return Fit(rect, available);
}
