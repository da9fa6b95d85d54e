#include "gcode/gcoderesources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterGCodeResources()
{
    Q_INIT_RESOURCE(gcode);
}

void InitGCodeResources()
{
    static std::once_flag once;
    std::call_once(once, RegisterGCodeResources);
}
