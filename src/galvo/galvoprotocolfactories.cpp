/*
 * Pairs two device type names with functions that each build a fresh protocol object and hands the
 * pairs to the registry; a name the registry refuses is only logged, so the loop still goes on to
 * the next entry.
 */
#include "galvo/galvoprotocolfactories.h"

#include "devicecore/protocolregistry.h"
#include "galvo/protocol_bslfiber.h"
#include "galvo/protocol_jczfiber.h"

namespace {

std::unique_ptr<Protocol> CreateProtocol_JCZFiber() { return std::make_unique<Protocol_JCZFiber>(); }
std::unique_ptr<Protocol> CreateProtocol_BSLFiber() { return std::make_unique<Protocol_BSLFiber>(); }

} // namespace

void RegisterGalvoProtocolFactories()
{
    const std::pair<const char*, ProtocolFactory> entries[] = {
        {"JCZFiber", &CreateProtocol_JCZFiber},
        {"BSLFiber", &CreateProtocol_BSLFiber},
    };
    for (const auto& entry : entries) {
        if (!SetProtocolFactory(QString::fromLatin1(entry.first), entry.second))
            qWarning("Protocol registry has no device type named \"%s\"", entry.first);
    }
}
