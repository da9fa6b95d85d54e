#pragma once

#include <QHash>
#include <QIconEnginePlugin>
#include <QMutex>

#include <atomic>

class QIODevice;

#include "foundation/widgets/lazyiconengine.h"

// Hands Qt a LazyIconEngine for every compiled-in PNG file (":/..." paths
// ending in ".png") that is added to an empty icon. Files on disk keep Qt's
// own engine: they may change or vanish while the program runs, so they are
// read when added, as before. SVG files go to Qt's SVG icon plugin, which Qt
// asks before any plugin compiled into the program. The plugin's keys are the
// suffix "png" and the engine's own key, under which an icon written to a
// stream (a dragged item) is read back.
class LazyIconPlugin : public QIconEnginePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "lazyiconplugin.json")

public:
    QIconEngine* create(const QString& fileName = QString()) override;

    // The icon Qt itself makes of these files, added in this order. Files
    // compiled in never change: the icon made of one list of them is kept
    // and given again for the same list (every dialog's OK button asks the
    // style for the same three pictures), sharing the pictures read.
    QIcon LoadNow(const QVector<LazyIconEngine::PendingFile>& files) const;

    // The format of a compiled-in picture from its first bytes: "png", "svg",
    // or empty for anything else. Many of the program's pictures are SVG
    // drawings under ".png" names; a reader told the format reads with that
    // one handler, where one left to guess loads and asks every image plugin
    // Qt has, on every file. The device's position is kept.
    static QByteArray PictureFormat(QIODevice& device);

private:
    QIcon MakeNow(const QVector<LazyIconEngine::PendingFile>& files) const;

    // The icons made so far, by their files, sizes, modes and states.
    mutable QMutex madeLock_;
    mutable QHash<QString, QIcon> made_;
    // While above 0, create() declines, so that LoadNow gets Qt's engine.
    // Icons belong to the GUI thread; another thread that adds a file
    // meanwhile merely gets Qt's engine too.
    mutable std::atomic<int> loadingNow_{0};
};

// Makes Qt use LazyIconPlugin from now on. Called once before the first
// icon is made; calling it again does no harm.
void InstallLazyIcons();
