#include "layers/layersresources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterLayersResources()
{
    Q_INIT_RESOURCE(kx_layers_icons);
}

void InitLayersResources()
{
    static std::once_flag once;
    std::call_once(once, RegisterLayersResources);
}
