/*
 * Moves the current layer and the palette's checked button together, skipping the button for an
 * index without a palette action.
 */
#include "document/currentcutindex.h"

#include <QAction>

#include "foundation/appstate.h"

namespace {

QAction* PaletteAction(const AppState& state, int index)
{
    return index >= 0 && index < state.paletteActions.size() ? state.paletteActions[index] : nullptr;
}

} // namespace

void SetCurrentCutIndex(int index)
{
    AppState* state = AppState::Current();
    if (!state)
        return;
    if (index == state->currentLayer) {
        // A click on the current button switched it off: on again.
        if (QAction* a = PaletteAction(*state, index))
            a->setChecked(true);
        return;
    }
    // The old button is found through currentLayer, so this must come before the assignment below.
    if (QAction* old = PaletteAction(*state, state->currentLayer))
        old->setChecked(false);
    state->currentLayer = index;
    if (QAction* a = PaletteAction(*state, index))
        a->setChecked(true);
}
