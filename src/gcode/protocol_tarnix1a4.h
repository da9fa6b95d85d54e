#pragma once

#include "gcode/protocol_tarnix.h"

// The first-generation Tarnix in its A4 size.
class Protocol_Tarnix1A4 : public Protocol_Tarnix
{
public:
    ~Protocol_Tarnix1A4() override;
    QString GetName() override;
};
