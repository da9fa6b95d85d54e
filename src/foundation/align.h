#pragma once

// Anchors of the origin and corner pickers. Users store them as plain
// integers, and a value outside 0 to 2 must survive a round trip through a
// picker, hence enums over int rather than enum classes.
enum ALIGN_H : int { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };
enum ALIGN_V : int { ALIGN_TOP = 0, ALIGN_MIDDLE = 1, ALIGN_BOTTOM = 2 };
