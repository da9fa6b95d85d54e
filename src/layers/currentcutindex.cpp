/*
 * Stores the given index in the application record without checking its range.
 */
#include "layers/currentcutindex.h"

#include "foundation/appstate.h"

void SetCurrentCutIndex(int index)
{
    if (AppState* state = AppState::Current())
        state->currentLayer = index;
}
