#pragma once

// Registers the camera area's compiled-in pictures and target project
// (":/res/graphics/...", ":/res/misc/alignmenttargets.kstx"); safe to call
// more than once.
void InitCameraResources();
