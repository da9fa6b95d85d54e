#pragma once

#include "dsp/dspsettingscodec.h"

// The Trocen controller-settings table and the codec of its registers.
const DspSettingsTable& TrocenSettingsTable();
