#include "foundation/widgets/lazyiconplugin.h"

#include <QtPlugin>

QIconEngine* LazyIconPlugin::create(const QString& fileName)
{
    // An empty name comes from reading an icon back from a stream (the
    // engine's key names this plugin); the engine then reads its icon.
    if (loadingNow_.load() > 0 || (!fileName.isEmpty() && !fileName.startsWith(QLatin1Char(':'))))
        return nullptr; // Qt uses its own pixmap engine
    return new LazyIconEngine(*this);
}

QIcon LazyIconPlugin::LoadNow(const QVector<LazyIconEngine::PendingFile>& files) const
{
    ++loadingNow_;
    QIcon icon;
    for (const LazyIconEngine::PendingFile& f : files)
        icon.addFile(f.name, f.size, f.mode, f.state);
    --loadingNow_;
    return icon;
}

// Made by moc for a plugin compiled into the program (QT_STATICPLUGIN).
extern const QStaticPlugin qt_static_plugin_LazyIconPlugin();

void InstallLazyIcons()
{
    static const bool installed = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_LazyIconPlugin());
        return true;
    }();
    (void)installed;
}
