#pragma once

// Registers the G-code area's compiled-in resources (sounds, the generic
// flavour files). A static link drops a resource nothing refers to, so every
// reader calls this before its first read. Safe to call any number of times.
void InitGCodeResources();
