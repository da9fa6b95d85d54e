#pragma once

#include <memory>
#include <vector>

class CutSetting;
class Shape;

// The further passes of one rasterised fill entry, kept apart so the
// optimiser orders only the first pass.
struct PassCopies {
    Shape* key = nullptr;          // the first pass's entry
    CutSetting* setting = nullptr; // its plan setting
    std::vector<std::unique_ptr<Shape>> shapes; // passes 2, 3, ... in order
};
