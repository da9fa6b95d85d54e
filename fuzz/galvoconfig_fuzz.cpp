// libFuzzer target: any bytes as a galvo configuration of both dialects and
// as an EZCad pen-parameter library, through the reader, the correction-file
// lookup, the summary and the apply step. It aborts when a refused
// configuration changes the values, when a summary is built without its
// list, or when a value comes out of the readers that is not finite.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "devicecore/newdeviceinfo.h"
#include "galvo/galvoconfigfile.h"
#include "galvo/galvoconfigtext.h"
#include "galvo/penlibrary.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

QTemporaryDir* Folder()
{
    static std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir());
    return folder.get();
}

// A configuration file of a dialect as the import makes it, before it
// reads anything. Making one builds the dialect's whole key table, which
// cost more than the reading itself when done three times an input; every
// input works on copies of these, which start from the same state.
const GalvoConfigFile& FreshConfig(GalvoConfigDialect dialect, const QString& path)
{
    static const GalvoConfigFile ezcad(GalvoConfigDialect::EZCad, path);
    static const GalvoConfigFile seacad(GalvoConfigDialect::SeaCad, path);
    return dialect == GalvoConfigDialect::EZCad ? ezcad : seacad;
}

void CheckFinite(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isDouble() && !std::isfinite(it->toDouble()))
            std::abort();
        if (it->isObject())
            CheckFinite(it->toObject());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!Folder()->isValid())
        return 1;
    // A configuration may name a correction file; any copy goes here, never
    // into a real settings folder.
    qputenv("KX_SETTINGSFOLDER", QFile::encodeName(Folder()->filePath(QStringLiteral("settings"))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString configPath = Folder()->filePath(QStringLiteral("plug/markcfg7"));
    for (GalvoConfigDialect dialect : {GalvoConfigDialect::EZCad, GalvoConfigDialect::SeaCad}) {
        GalvoConfigFile config = FreshConfig(dialect, configPath);
        config.values.insert(QStringLiteral("\x01marker"), GalvoConfigValue::Number(1));
        if (!config.ReadBytes(bytes)) {
            if (config.values.size() != 1 || config.ReadError().isEmpty())
                std::abort();
            continue;
        }
        for (auto it = config.values.cbegin(); it != config.values.cend(); ++it) {
            if (!it->isText && !std::isfinite(it->number))
                std::abort();
            if (it->isText && it.key() != QLatin1String("CORFILE"))
                std::abort();
        }
        config.LocateCorrectionFile();
        // A copy stays only for a usable correction file.
        if (config.corUsable != (!config.corCopyPath.isEmpty() && QFile::exists(config.corCopyPath)))
            std::abort();
        if (config.corUsable)
            QFile::remove(config.corCopyPath);
        const QString summary = config.BuildSummary();
        if (!summary.contains(QLatin1String("<ul>")) || !summary.endsWith(QLatin1String("</ul>\n")))
            std::abort();
        NewDeviceInfo entry;
        config.ApplyTo(entry);
        CheckFinite(entry.Settings);
        if (!std::isfinite(entry.Width) || !std::isfinite(entry.Height))
            std::abort();
    }
    const QJsonObject library = ReadPenLibraryBytes(bytes);
    CheckFinite(library);
    GalvoConfigFile config = FreshConfig(GalvoConfigDialect::EZCad, configPath);
    ImportPenDefaults(config, library);
    for (const GalvoConfigValue& v : config.values) {
        if (v.isText || !std::isfinite(v.number))
            std::abort();
    }
    return 0;
}
