#pragma once

// Makes the compiled-in pictures reachable under ":/res/..." and has icons
// read them only when first drawn (LazyIconPlugin). Called once, before the
// application object is created; calling it again does no harm.
void RegisterResourceBundles();
