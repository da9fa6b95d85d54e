/*
 * Prefers the live table's colour, and falls back to the built-in one when the application record,
 * table or entry is missing.
 */
#include "layers/layerpalette.h"


#include "document/layerentry.h"
#include "document/layertable.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"

QColor LayerPaletteColor(int slot)
{
    AppState* app = AppState::Current();
    if (app && app->layerTable && slot >= 0 && slot < app->layerTable->Size() && app->layerTable->At(slot))
        return app->layerTable->At(slot)->color;
    return DefaultLayerColor(slot);
}
