/*
 * Finds the active document's image pool, or null when none exists.
 */
#include "document/document.h"
#include "document/imagepool.h"
#include "foundation/appstate.h"

ImagePool* CurrentImagePool()
{
    AppState* state = AppState::Current();
    return state && state->document ? &state->document->imagePool : nullptr;
}
