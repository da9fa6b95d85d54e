#pragma once

// One row of a device's scanning-offset table: at `Speed` (mm/s) each scan
// line is shifted by `LineShift` against the previous one and the whole scan
// by `StartAdjust` (both millimetres).
struct ScanOffsetEntry
{
    float Speed = 0;
    float LineShift = 0;
    float StartAdjust = 0;
};
