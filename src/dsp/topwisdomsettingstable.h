#pragma once

#include "dsp/dspsettingscodec.h"

// The Topwisdom controller-settings table and the codec of its registers.
const DspSettingsTable& TopwisdomSettingsTable();
