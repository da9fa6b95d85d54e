/*
 * Defines the key tables and a linear search over one of them; the first match wins, so 0x38 gives
 * position 2.
 */
#include "dsp/dspkeys.h"

const quint8 kRuidaKeys[kRuidaKeyCount] = {0x88, 0x11, 0x38, 0x45, 0x52, 0x63, 0x6E, 0x7B, 0x9A, 0xA7, 0xB4, 0xD9};
const quint8 kRuidaVoccellKey = 0x52;
const quint8 kTopwisdomKeys[kTopwisdomKeyCount] = {0x5C};
const quint8 kTrocenKeys[kTrocenKeyCount] = {0x97, 0x3E};

int RuidaKeyIndex(quint8 key)
{
    for (int i = 0; i < kRuidaKeyCount; ++i) {
        if (kRuidaKeys[i] == key)
            return i;
    }
    return -1;
}
