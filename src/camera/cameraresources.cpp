#include "camera/cameraresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterCameraResources() { Q_INIT_RESOURCE(camera); }

void InitCameraResources()
{
    static const bool registered = (RegisterCameraResources(), true);
    Q_UNUSED(registered);
}
