#pragma once

#include <QString>

class CutSetting;

// What the layer list shows in its text cells.
class LayerRowText
{
public:
    // What the current machine says about default speeds and powers; all
    // off without a protocol.
    struct Machine
    {
        bool defaultSpeed = false; // the layer may use the controller's speed
        bool defaultPower = false; // the layer may use the controller's power
        int laserCount = 1;
    };

    // "C%02d" of the slot, or "T%1" of slot - 29 for a tool layer; empty
    // outside 0-31.
    static QString SlotLabel(int slot, bool tool);

    // The Spd/Pwr cell: "speed / power" with one decimal each (speed in the
    // display unit by `speedFactor`, "---" where the controller's default is
    // used), laser 2's power when only laser 2 fires on a two-laser machine;
    // "Multi" for a layer of several sub-layers that is not an image layer.
    static QString SpeedPower(const CutSetting& setting, const Machine& machine, float speedFactor);
};
