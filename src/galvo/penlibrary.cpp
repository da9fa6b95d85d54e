/*
 * Turns the pen library's text into a JSON object of sections, then copies the pen values of its
 * "Default" section into an import's values under other key names. A table pairs each library key
 * with its import key, number kind and fallback. The path overloads read the file and hand over to
 * the ones that work on data already read.
 */
#include "galvo/penlibrary.h"

#include "galvo/galvoconfigfile.h"
#include "galvo/galvoconfigtext.h"

#include <QDebug>
#include <QJsonValue>

#include <limits>

namespace {

struct PenDefault {
    const char* libraryKey;
    const char* importKey;
    bool integer;
    double fallback;
};

constexpr PenDefault kPenDefaults[] = {
    {"STARTTC", "Default_LaserOn_TC", true, 100},
    {"LASEROFFTC", "Default_LaserOff_TC", true, 100},
    {"ENDTC", "Default_End_TC", true, 100},
    {"POLYTC", "Default_Polygon_TC", true, 100},
    {"JUMPSPEED", "Default_JumpSpeed", false, 4000},
    {"m_nMinJumpDelayTCUs", "Default_MinJumpDelay", true, 100},
    {"m_nMaxJumpDelayTCUs", "Default_MaxJumpDelay", true, 200},
    {"m_dJumpLengthLimit", "Default_MaxJumpDistance", false, 10},
};

// A later section of the same name replaces the earlier one whole, without merging; an empty one
// is dropped and leaves the earlier one in place.
void StoreSection(QJsonObject& result, const QString& name, const QJsonObject& section)
{
    if (!section.isEmpty())
        result.insert(name, section);
}

}  // namespace

QJsonObject ReadPenLibraryBytes(const QByteArray& bytes)
{
    QJsonObject result;
    // Lines ahead of the first header are gathered under this name.
    QString name = QStringLiteral("untitled");
    QJsonObject section;
    for (const QString& raw : GalvoConfigText::Lines(bytes)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            StoreSection(result, name, section);
            name = line.mid(1, line.size() - 2);
            section = QJsonObject();
            continue;
        }
        const QStringList parts = line.split(QLatin1Char('='));
        // Blank lines, lines without "=" and lines such as "a=b=c", which splits into three parts,
        // are passed over.
        if (parts.size() != 2)
            continue;
        double number = 0;
        if (GalvoConfigText::ParseDouble(parts[1], number))
            section.insert(parts[0], number);
        else
            section.insert(parts[0], parts[1]);
    }
    StoreSection(result, name, section);
    return result;
}

bool ReadPenLibrary(const QString& path, QJsonObject& out)
{
    QByteArray bytes;
    QString error;
    if (!GalvoConfigText::ReadFile(path, bytes, error)) {
        qDebug() << "Couldn't open" << path << "for reading:" << error;
        return false;
    }
    out = ReadPenLibraryBytes(bytes);
    return true;
}

void ImportPenDefaults(GalvoConfigFile& config, const QJsonObject& library)
{
    // Without a "Default" section nothing is written, not even the fallbacks, and the overload
    // that reads the file still returns true.
    const QJsonValue entry = library.value(QStringLiteral("Default"));
    if (!entry.isObject())
        return;
    const QJsonObject defaults = entry.toObject();
    for (const PenDefault& pen : kPenDefaults) {
        const QJsonValue v = defaults.value(QLatin1String(pen.libraryKey));
        // A missing key or a text value takes the fallback: "STARTTC=abc" gives 100.
        const double number = v.isDouble() ? v.toDouble() : pen.fallback;
        // Integers beyond 32 bits are held to the range instead of wrapping.
        const double limit = double(std::numeric_limits<float>::max());
        // The bound comes before the cast because converting a double beyond float's range is
        // undefined.
        const float stored = pen.integer ? float(GalvoConfigText::TruncateToInt(number))
                                         : float(qBound(-limit, number, limit));
        config.values.insert(QLatin1String(pen.importKey), GalvoConfigValue::Number(stored));
    }
}

bool ImportPenDefaults(GalvoConfigFile& config)
{
    QJsonObject library;
    if (!ReadPenLibrary(config.penLibraryPath, library))
        return false;
    ImportPenDefaults(config, library);
    return true;
}
