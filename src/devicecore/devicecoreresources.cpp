#include "devicecore/devicecoreresources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterDeviceCoreResources()
{
    Q_INIT_RESOURCE(devicecore);
}

void InitDeviceCoreResources()
{
    static std::once_flag once;
    std::call_once(once, RegisterDeviceCoreResources);
}
