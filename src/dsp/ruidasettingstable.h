#pragma once

#include "dsp/dspsettingscodec.h"

// The Ruida controller-settings table and the codec of its registers.
const DspSettingsTable& RuidaSettingsTable();
