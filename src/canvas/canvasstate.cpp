/*
 * Answers two questions about the application's state for the canvas, keeping no copy between
 * calls.
 */
#include "canvas/canvasstate.h"

#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "services/preferences.h"

Preferences* CanvasPreferences()
{
    return CurrentPreferences();
}

bool CanvasGalvoProtocol()
{
    AppState* s = AppState::Current();
    return s && s->protocol && s->protocol->IsGalvo();
}
