#pragma once

// How an image layer turns grey levels into dots (`ditherMode`).
namespace ImageMode {
enum Value : int {
    Threshold = 0,
    Ordered = 1,
    Atkinson = 2,
    Dithered = 3,
    Stucki = 4,
    Jarvis = 5,
    Newsprint = 6,
    Halftone = 7,
    Sketch = 8,
    Grayscale = 9,
    Slice3D = 10,
    DotMode = 11,
    Hacktone = 12,
};
} // namespace ImageMode
