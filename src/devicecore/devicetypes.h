/*
 * Gives each device type a default-constructible subclass of ProtocolDescriptor that adds a
 * constructor and no fields or overrides. Once built, an object is described entirely by its base
 * fields, so code can handle it through a base pointer, as the device-types file writer does when
 * it walks the registry list. Adding a type takes a class here, a constructor in the source file
 * and an entry in the registry.
 */
#pragma once

#include "devicecore/protocoldescriptor.h"

// The device types, one class each so that every type keeps an identity of
// its own. A constructor sets only the fields in which its type differs from
// the descriptor defaults. The registry creates them in display order.

class DesignDescriptor : public ProtocolDescriptor
{
public:
    DesignDescriptor();
};

class CanCamDescriptor : public ProtocolDescriptor
{
public:
    CanCamDescriptor();
};

// Its type name is "Custom GCode"; files and lookups use that text, not the class name.
class GCodeGenericDescriptor : public ProtocolDescriptor
{
public:
    GCodeGenericDescriptor();
};

class GerbilDescriptor : public ProtocolDescriptor
{
public:
    GerbilDescriptor();
};

class GrblDescriptor : public ProtocolDescriptor
{
public:
    GrblDescriptor();
};

class GrblLPCDescriptor : public ProtocolDescriptor
{
public:
    GrblLPCDescriptor();
};

// Its type name carries the firmware range, "GRBL-M3 (1.1e or earlier)", and has to be matched as
// a whole.
class GrblM3Descriptor : public ProtocolDescriptor
{
public:
    GrblM3Descriptor();
};

class LinuxCNCDescriptor : public ProtocolDescriptor
{
public:
    LinuxCNCDescriptor();
};

class MarlinDescriptor : public ProtocolDescriptor
{
public:
    MarlinDescriptor();
};

class SmoothieDescriptor : public ProtocolDescriptor
{
public:
    SmoothieDescriptor();
};

class SnapMakerDescriptor : public ProtocolDescriptor
{
public:
    SnapMakerDescriptor();
};

class BSLDescriptor : public ProtocolDescriptor
{
public:
    BSLDescriptor();
};

class CubiioDescriptor : public ProtocolDescriptor
{
public:
    CubiioDescriptor();
};

class Tarnix1A3Descriptor : public ProtocolDescriptor
{
public:
    Tarnix1A3Descriptor();
};

class Tarnix1A4Descriptor : public ProtocolDescriptor
{
public:
    Tarnix1A4Descriptor();
};

class Tarnix2Descriptor : public ProtocolDescriptor
{
public:
    Tarnix2Descriptor();
};

// Its type name is "Tarnix Pro", so searching device files for "Tarnix 3" does not find it.
class Tarnix3Descriptor : public ProtocolDescriptor
{
public:
    Tarnix3Descriptor();
};

class FabKitDescriptor : public ProtocolDescriptor
{
public:
    FabKitDescriptor();
};

class iLaserDescriptor : public ProtocolDescriptor
{
public:
    iLaserDescriptor();
};

class JCZFiberDescriptor : public ProtocolDescriptor
{
public:
    JCZFiberDescriptor();
};

class RuidaDescriptor : public ProtocolDescriptor
{
public:
    RuidaDescriptor();
};

class TopWisdomDescriptor : public ProtocolDescriptor
{
public:
    TopWisdomDescriptor();
};

class TrocenDescriptor : public ProtocolDescriptor
{
public:
    TrocenDescriptor();
};

class XToolDescriptor : public ProtocolDescriptor
{
public:
    XToolDescriptor();
};
