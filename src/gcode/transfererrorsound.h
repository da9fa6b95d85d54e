#pragma once

// Plays the failed-transfer sound when the user wants it ("Play error sound
// if file send fails"), without waiting for it to end. UI thread. Without an
// audio device nothing is heard and nothing fails.
void PlayTransferErrorSound();

// Whether the preference asks for the sound; true without preferences, as
// that is the preference's default.
bool TransferErrorSoundWanted();
