#pragma once

// Registers the Tarnix wizards' compiled-in card and pictures; once per
// process, from every wizard's constructor (a static library's resources
// are not registered by themselves).
void InitTarnixResources();
