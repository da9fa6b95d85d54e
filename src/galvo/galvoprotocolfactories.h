#pragma once

// Hands the factories of the galvo marking protocols to their device types.
// Called beside RegisterProtocolFactories; later calls change nothing.
void RegisterGalvoProtocolFactories();
