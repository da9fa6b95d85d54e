#pragma once

#include <QString>

#include <functional>

// Plays one of the program's short sounds (a resource URL such as
// "qrc:/res/audio/JobCompleted.wav") without waiting for it to end. UI
// thread. Without an audio device or sound server nothing is heard and
// nothing fails.
void PlaySoundEffect(const QString& source);

// What plays a sound: by default Qt Multimedia. A test puts one of its own
// in place to hear what the program would play; an empty one puts the
// default back. Returns the one that was in place.
using SoundEffectPlayer = std::function<void(const QString& source)>;
SoundEffectPlayer SetSoundEffectPlayer(SoundEffectPlayer player);
