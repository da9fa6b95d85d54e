#include "devices/tarnix/tarnixresources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterTarnixResources()
{
    Q_INIT_RESOURCE(tarnix);
}

void InitTarnixResources()
{
    static std::once_flag once;
    std::call_once(once, RegisterTarnixResources);
}
