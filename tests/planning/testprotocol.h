#pragma once

#include "controller/protocol_dummy.h"

// A protocol whose capability answers a test chooses.
class TestProtocol : public Protocol_Dummy {
public:
    TestProtocol(bool galvo, bool minPower)
        : galvo(galvo)
        , minPower(minPower)
    {
    }
    bool IsGalvo() override { return galvo; }
    bool SupportsMinPower() override { return minPower; }

    bool galvo;
    bool minPower;
};
