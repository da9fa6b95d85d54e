/*
 * Builds the one table of device types and answers lookups on it. The public functions all reach
 * it through GetProtocolList, so whichever is called first constructs the registry and no set-up
 * call is needed. The storage vector owns the descriptors, while the linked list gives the order
 * to walk them in. SetProtocolFactory can give a type its factory later, by name.
 */
#include "devicecore/protocolregistry.h"

#include "devicecore/devicetypes.h"

#include <vector>

namespace {

struct ProtocolRegistry
{
    ProtocolRegistry()
    {
        // The display order of the device types.
        Add(std::make_unique<DesignDescriptor>());
        Add(std::make_unique<CanCamDescriptor>());
        Add(std::make_unique<GCodeGenericDescriptor>());
        Add(std::make_unique<GerbilDescriptor>());
        Add(std::make_unique<GrblDescriptor>());
        Add(std::make_unique<GrblLPCDescriptor>());
        Add(std::make_unique<GrblM3Descriptor>());
        Add(std::make_unique<LinuxCNCDescriptor>());
        Add(std::make_unique<MarlinDescriptor>());
        Add(std::make_unique<SmoothieDescriptor>());
        Add(std::make_unique<SnapMakerDescriptor>());
        Add(std::make_unique<BSLDescriptor>());
        Add(std::make_unique<CubiioDescriptor>());
        Add(std::make_unique<Tarnix1A3Descriptor>());
        Add(std::make_unique<Tarnix1A4Descriptor>());
        Add(std::make_unique<Tarnix2Descriptor>());
        Add(std::make_unique<Tarnix3Descriptor>());
        Add(std::make_unique<FabKitDescriptor>());
        Add(std::make_unique<iLaserDescriptor>());
        Add(std::make_unique<JCZFiberDescriptor>());
        Add(std::make_unique<RuidaDescriptor>());
        Add(std::make_unique<TopWisdomDescriptor>());
        Add(std::make_unique<TrocenDescriptor>());
        Add(std::make_unique<XToolDescriptor>());
    }

    void Add(std::unique_ptr<ProtocolDescriptor> descriptor)
    {
        // The raw pointer is taken before the move, because the moved-from unique_ptr is null
        // afterwards.
        list.Append(descriptor.get());
        storage.push_back(std::move(descriptor));
    }

    // Declared first so that it is destroyed last, after the list has let go.
    std::vector<std::unique_ptr<ProtocolDescriptor>> storage;
    MinList list{false};
};

ProtocolRegistry& TheProtocolRegistry()
{
    // Built once, on the first call; C++ makes other threads wait while that construction runs.
    static ProtocolRegistry registry;
    return registry;
}

} // namespace

MinList& GetProtocolList()
{
    MinList& list = TheProtocolRegistry().list;
    list.ownsNodes = false;
    return list;
}

ProtocolDescriptor* GetFirstProtocolDescriptor()
{
    return static_cast<ProtocolDescriptor*>(GetProtocolList().head);
}

ProtocolDescriptor* FindProtocolByName(const QString& name)
{
    // A linear walk in display order, so of two equal names the earlier one would be found.
    for (MinNode* node = GetProtocolList().head; node; node = node->next) {
        auto* descriptor = static_cast<ProtocolDescriptor*>(node);
        if (descriptor->Name == name)
            return descriptor;
    }
    return nullptr;
}

bool SetProtocolFactory(const QString& name, ProtocolFactory factory)
{
    ProtocolDescriptor* descriptor = FindProtocolByName(name);
    if (!descriptor)
        return false;
    // A second call for the same name replaces the factory set before.
    descriptor->Factory = factory;
    return true;
}
