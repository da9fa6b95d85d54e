#include "gcode/soundeffect.h"

#include "gcode/gcoderesources.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <utility>

#include <unistd.h>

namespace {

// Qt plays sound effects through a PulseAudio (or PipeWire) server. Without
// one the effect never leaves its loading state, whatever output devices
// the audio plugins list, and an effect destroyed while loading blocks the
// application's exit.
bool SoundServerReachable()
{
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(getuid());
    for (const QString& socket : {runtime + QStringLiteral("/pulse/native"), QStringLiteral("/run/pulse/native"),
                                  QStringLiteral("/var/run/pulse/native")})
        if (QFileInfo::exists(socket))
            return true;
    return false;
}

void PlayThroughQt(const QString& source)
{
    if (!QCoreApplication::instance())
        return;
    // Without an output device the effect would never leave its loading
    // state, and an effect destroyed while loading blocks the application's
    // exit: there is nothing to hear, so nothing is made.
    if (QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty() || !SoundServerReachable())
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
    effect->setSource(QUrl(source));
    effect->play();
}

// The player in place; UI thread only, like the sounds themselves.
SoundEffectPlayer& CurrentPlayer()
{
    static SoundEffectPlayer player;
    return player;
}

} // namespace

void PlaySoundEffect(const QString& source)
{
    if (const SoundEffectPlayer& player = CurrentPlayer())
        player(source);
    else
        PlayThroughQt(source);
}

SoundEffectPlayer SetSoundEffectPlayer(SoundEffectPlayer player)
{
    return std::exchange(CurrentPlayer(), std::move(player));
}
