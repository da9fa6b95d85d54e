#pragma once

#include <cstdint>

// The communication settings of one generic G-code flavour; each field is
// the flavour's value of the device setting of the same name.
struct FlavorSettings {
    bool AllowComms = true;
    bool DwellIsMilliseconds = false;
    bool UseHardwareFlow = false;
    bool EnableDTR = false;
    bool IsTextBased = false;
    int32_t S_Scale = 0;
    int32_t BaudRate = 0;
    int32_t TransferMode = 0;
    int32_t TargetBufferSize = 0;
};
