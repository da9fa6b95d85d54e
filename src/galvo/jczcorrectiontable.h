#pragma once

#include <cstdint>
#include <vector>

// A 65 x 65 lens-correction table of one galvo, computed from its three
// distortion values. Entries are sign-magnitude: 0..4095 in the low bits,
// 0x8000 for a negative correction; entry (row, column) is at
// row * 65 + column.
class JczCorrectionTable
{
public:
    static constexpr int kGridSize = 65;
    static constexpr int kEntryCount = kGridSize * kGridSize;

    // The table of one galvo. The outer index runs along the galvo's own
    // axis: the X table (galvo 1) keeps it as the row, the Y table (galvo 2,
    // `transposed`) as the column.
    static std::vector<uint16_t> Compute(double bulge, double skew, double trapezoid, bool transposed);
};
