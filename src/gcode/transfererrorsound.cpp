/*
 * Gates the failed-transfer sound on the user's preference, which is read anew at each call, so a
 * changed setting applies to the next failure.
 */
#include "gcode/transfererrorsound.h"

#include "foundation/appstate.h"
#include "gcode/soundeffect.h"
#include "services/preferences.h"

bool TransferErrorSoundWanted()
{
    AppState* app = AppState::Current();
    if (!app || !app->preferences)
        return true;
    return app->preferences->PlayFailedTransferSound;
}

void PlayTransferErrorSound()
{
    if (TransferErrorSoundWanted())
        PlaySoundEffect(QStringLiteral("qrc:/res/audio/TransferError.wav"));
}
