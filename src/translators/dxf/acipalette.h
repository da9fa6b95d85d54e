#pragma once

#include <QColor>

// The 256 colours of the DXF colour numbers, as CAD programs show them,
// except number 7 (white on a dark screen), which is black here: a laser
// drawing is read on white.
class AciPalette
{
public:
    // The colour of a number; an invalid colour outside 0..255.
    static QColor Color(int index);
    // 0x00RRGGBB of a number in 0..255.
    static quint32 Rgb(int index);
};

// The colour number (1..255) nearest to a colour: an exact match first,
// else the smallest squared RGB distance, the lower number on ties. Black is
// 7 and white 255.
int NearestAciColor(const QColor& color);
