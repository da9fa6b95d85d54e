#pragma once

// Registers the pictures compiled into this library (the layer settings
// editor's button icons and its dither sample). A static library's own
// registration is dropped by the linker, so users of the pictures call this
// first; calling it again does nothing.
void InitLayersResources();
