#include "foundation/resourcebundles.h"

#include <QtGlobal>

#include "foundation/widgets/lazyiconplugin.h"

// Outside any namespace, as the resource initialiser's name requires.
static bool InitFoundationResources()
{
    Q_INIT_RESOURCE(foundation);
    return true;
}

void RegisterResourceBundles()
{
    static const bool registered = InitFoundationResources();
    (void)registered;
    InstallLazyIcons();
}
