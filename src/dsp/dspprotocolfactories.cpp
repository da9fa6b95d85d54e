/*
 * Binds each DSP protocol class to a device type of the protocol registry through a small creating
 * function, so the registry can make a protocol from the type's name alone. The device types must
 * be in the registry before this runs.
 */
#include "dsp/dspprotocolfactories.h"

#include "devicecore/protocolregistry.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"

namespace {

std::unique_ptr<Protocol> CreateProtocol_Ruida() { return std::make_unique<Protocol_Ruida>(); }
std::unique_ptr<Protocol> CreateProtocol_Topwisdom() { return std::make_unique<Protocol_Topwisdom>(); }
std::unique_ptr<Protocol> CreateProtocol_Trocen() { return std::make_unique<Protocol_Trocen>(); }

} // namespace

void RegisterDspProtocolFactories()
{
    // The strings are lookup keys and must match the registry's names; an unknown name logs a
    // warning and the remaining entries are still tried.
    const std::pair<const char*, ProtocolFactory> entries[] = {
        {"Ruida", &CreateProtocol_Ruida},
        {"TopWisdom", &CreateProtocol_Topwisdom},
        {"Trocen-AWC", &CreateProtocol_Trocen},
    };
    for (const auto& entry : entries) {
        if (!SetProtocolFactory(QString::fromLatin1(entry.first), entry.second))
            qWarning("Protocol registry has no device type named \"%s\"", entry.first);
    }
}
