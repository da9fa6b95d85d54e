#pragma once

class Preferences;

// What the canvas, its tools and snapping read of the application record.
// Each is null or false while no application record exists (tests that
// build a canvas on its own).
Preferences* CanvasPreferences();
// True when the current controller is a galvo marker: it has no origin
// square or head markers to show.
bool CanvasGalvoProtocol();
