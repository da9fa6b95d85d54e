#include "gcode/transfererrorsound.h"

#include "foundation/appstate.h"
#include "gcode/gcoderesources.h"
#include "services/preferences.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QSoundEffect>
#include <QUrl>

bool TransferErrorSoundWanted()
{
    AppState* app = AppState::Current();
    if (!app || !app->preferences)
        return true;
    return app->preferences->PlayFailedTransferSound;
}

void PlayTransferErrorSound()
{
    if (!TransferErrorSoundWanted() || !QCoreApplication::instance())
        return;
    // Without an output device the effect would never leave its loading
    // state, and an effect destroyed while loading blocks the application's
    // exit: there is nothing to hear, so nothing is made.
    if (QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty())
        return;
    InitGCodeResources();
    // Owned by the application until it has played (or failed to load), so
    // the caller goes on while it sounds.
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying() && effect->status() != QSoundEffect::Loading)
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    effect->setSource(QUrl(QStringLiteral("qrc:/res/audio/TransferError.wav")));
    effect->play();
}
