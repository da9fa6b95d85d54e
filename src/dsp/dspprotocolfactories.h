#pragma once

// Hands the factories of the DSP controller protocols (Ruida, Topwisdom,
// Trocen) to their device types. Called beside RegisterProtocolFactories;
// later calls change nothing.
void RegisterDspProtocolFactories();
