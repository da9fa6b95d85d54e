#pragma once

// Makes the compiled-in pictures reachable under ":/res/...". Called once,
// before the application object is created; calling it again does no harm.
void RegisterResourceBundles();
