#pragma once

#include "devicecore/protocoldescriptor.h"
#include "foundation/minlist.h"

#include <QString>

#include <memory>

class Protocol;

// The registry of device types, in display order. It is filled on first use
// by one function that lists every type in order, so the order cannot depend
// on how the linker arranges static objects. The list never owns its
// descriptors: they live until the program ends.
MinList& GetProtocolList();

// The first registered type, or null; the others follow through `next`.
ProtocolDescriptor* GetFirstProtocolDescriptor();

// The first type whose name equals the text exactly (case-sensitive), or null.
ProtocolDescriptor* FindProtocolByName(const QString& name);

// A new protocol from the factory of the named type. Null for an unknown name
// and for a type whose protocol class has not been handed over yet. A template
// only so that this library can do with a declaration of Protocol: callers
// write CreateProtocol(name) where the class is complete.
template <typename P = Protocol>
std::unique_ptr<P> CreateProtocol(const QString& name)
{
    const ProtocolDescriptor* descriptor = FindProtocolByName(name);
    if (!descriptor || !descriptor->Factory)
        return nullptr;
    return descriptor->Factory();
}

// Hands a protocol class's factory to its type; false for an unknown name.
// Protocol areas call this from their own explicit registration function.
bool SetProtocolFactory(const QString& name, ProtocolFactory factory);
