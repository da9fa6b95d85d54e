#pragma once

class CutSetting;

// The galvo material test keeps three process-wide working copies of layer
// settings, made when the test is opened while any is missing. The main
// window clears them at start-up. Not owned here: whoever makes a copy frees
// it before clearing the pointer.
namespace MaterialTestGalvo {
struct WorkingCopies {
    CutSetting* vector = nullptr;
    CutSetting* image = nullptr;
    CutSetting* fill = nullptr;
};
WorkingCopies& Copies();
void ClearCopies();
} // namespace MaterialTestGalvo
