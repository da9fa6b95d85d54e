/*
 * Ties the device type names of the protocol registry to functions that create the matching
 * protocol objects. A constant table pairs each name with an instance of one template function,
 * and registration walks the table once per call. No protocol is constructed here; that happens
 * when a factory is called.
 */
#include "gcode/protocolfactories.h"

#include "devicecore/protocolregistry.h"
#include "gcode/protocol_cancam.h"
#include "controller/protocol_dummy.h"
#include "gcode/protocol_cubiio.h"
#include "gcode/protocol_fabkit.h"
#include "gcode/protocol_gcode_generic.h"
#include "gcode/protocol_gerbil_stm.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_grbl_ilaser.h"
#include "gcode/protocol_grbl_lpc.h"
#include "gcode/protocol_grbl_m3.h"
#include "gcode/protocol_linuxcnc.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocol_smoothie.h"
#include "gcode/protocol_snapmaker.h"
#include "gcode/protocol_tarnix1a3.h"
#include "gcode/protocol_tarnix1a4.h"
#include "gcode/protocol_tarnix2.h"
#include "gcode/protocol_tarnix3.h"
#include "gcode/protocol_xtool.h"

#include <QtGlobal>

namespace {

// Each instance has the same signature whatever class it makes, which lets one table hold them
// all. P must derive from Protocol and have a default constructor; the caller owns the result.
template <class P>
std::unique_ptr<Protocol> Make()
{
    return std::make_unique<P>();
}

struct FactoryEntry
{
    const char* name;
    ProtocolFactory factory;
};

// In registry order.
const FactoryEntry kFactories[] = {
    {"No Machine", &Make<Protocol_Dummy>},
    {"CanCam", &Make<Protocol_CanCam>},
    {"Custom GCode", &Make<Protocol_GCode_Generic>},
    {"Gerbil-STM", &Make<Protocol_Gerbil_STM>},
    {"GRBL", &Make<Protocol_GRBL>},
    {"GRBL-LPC", &Make<Protocol_GRBL_LPC>},
    {"GRBL-M3 (1.1e or earlier)", &Make<Protocol_GRBL_M3>},
    {"LinuxCNC", &Make<Protocol_LinuxCNC>},
    {"Marlin", &Make<Protocol_Marlin>},
    {"Smoothieware", &Make<Protocol_Smoothie>},
    {"SnapMaker", &Make<Protocol_SnapMaker>},
    {"Cubiio 2", &Make<Protocol_Cubiio>},
    {"Tarnix 1 A3", &Make<Protocol_Tarnix1A3>},
    {"Tarnix 1 A4", &Make<Protocol_Tarnix1A4>},
    {"Tarnix 2 / Core", &Make<Protocol_Tarnix2>},
    {"Tarnix Pro", &Make<Protocol_Tarnix3>},
    {"FabKit", &Make<Protocol_FabKit>},
    {"iLaser", &Make<Protocol_GRBL_iLaser>},
    {"xTool", &Make<Protocol_XTool>},
};

} // namespace

void RegisterProtocolFactories()
{
    for (const FactoryEntry& entry : kFactories) {
        // The name is the key, so it must match the registry's spelling. A refused entry is logged
        // and the loop goes on, leaving the other types usable.
        if (!SetProtocolFactory(QString::fromLatin1(entry.name), entry.factory))
            qWarning("Protocol registry has no device type named \"%s\"", entry.name);
    }
}
