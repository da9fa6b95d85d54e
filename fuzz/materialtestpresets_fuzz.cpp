// libFuzzer target: any bytes as a material-test preset file (".kxmt"),
// through the JSON store reader and the preset checks. It aborts when a
// preset passes the checks with a count outside 1..40 or a size that is not
// positive.

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/jsonfile.h"
#include "galvo/materialtestpresetcheck.h"
#include "jsonduplicatekeys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    if (FuzzJsonHasDuplicateKey(bytes))
        return 0;
    JsonFile file;
    if (!file.Parse(bytes))
        return 0;
    QStringList skipped;
    const QJsonObject usable = UsableMaterialTestPresets(file.root, &skipped);
    for (auto it = usable.begin(); it != usable.end(); ++it) {
        const QJsonObject preset = it.value().toObject();
        for (const char* key : {"XCount", "YCount"}) {
            const QJsonValue v = preset.value(QLatin1String(key));
            if (!v.isUndefined() && !(v.toDouble() >= 1 && v.toDouble() <= 40))
                std::abort();
        }
        for (const char* key : {"XSize", "YSize"}) {
            const QJsonValue v = preset.value(QLatin1String(key));
            if (!v.isUndefined() && !(v.toDouble() > 0))
                std::abort();
        }
    }
    return 0;
}
