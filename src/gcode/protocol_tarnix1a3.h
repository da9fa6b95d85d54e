#pragma once

#include "gcode/protocol_tarnix.h"

// The first-generation Tarnix in its A3 size.
class Protocol_Tarnix1A3 : public Protocol_Tarnix
{
public:
    ~Protocol_Tarnix1A3() override;
    QString GetName() override;
};
