#pragma once

#include <QColor>
#include <QVector>

// The 32 layer slots: cut layers 0-29 ("C00"-"C29") and tool layers 30-31
// ("T1", "T2"), each known by its colour.
constexpr int kLayerColorCount = 32;

// The slot's default colour; black outside 0-31.
QColor DefaultLayerColor(int slot);

// Empties and rebuilds the application's layer table and both layer lists:
// 32 shared entries; vector settings "C00"-"C29", "T1", "T2" and the extra
// "VirtArray" (33); image settings "C00"-"C29" (30). Every setting of the
// lists starts with priority -1. The entries take `colors` when it holds 32
// colours (the palette file's), else the defaults. The image copy cache gets
// its start values. Does nothing without an application record.
void BuildLayerTable(const QVector<QColor>& colors = {});
