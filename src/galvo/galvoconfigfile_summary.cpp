/*
 * Turns the values read from a configuration into device settings and into the HTML page that
 * shows them. ConvertValue is the shared step: it maps one raw value to this program's units or
 * codes, and both outputs are built from its result. BuildSummary passes mapped values through
 * FormatValue, which may also append to errorText and warningText, while ApplyTo writes converted
 * values into the wizard's entry. The mark flags are shared state: the laser type sets them, and
 * the fiber source and CO2 rows depend on them, so the laser type has to be handled before those
 * rows.
 */
#include "devicecore/newdeviceinfo.h"
#include "galvo/galvoconfigfile.h"
#include "galvo/galvoconfigtext.h"
#include "galvo/lasersourcetables.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// Keys with this ending hold a level that ConvertValue inverts and FormatValue words as High or
// Low.
bool EndsWithBitHigh(const QByteArray& key)
{
    return key.endsWith("BitHigh");
}

// Escapes the text itself, so callers pass plain text.
QString GreenText(const QString& text)
{
    return QStringLiteral("<span style='color:green;'><b>%1</b></span>").arg(text.toHtmlEscaped());
}

// A product past the float range is held to it: the settings take no infinity.
float Finite(float v)
{
    const float limit = std::numeric_limits<float>::max();
    // A NaN compares false with 0 and so becomes the positive limit.
    return std::isfinite(v) ? v : (v < 0 ? -limit : limit);
}

}  // namespace

// The setting key, not key.kind, picks the conversion, so the result may be text, a bool, an int
// or a float. For SeaCad a laser type also raises mark flags here; clearing the others is left to
// FormatLaserType.
QVariant GalvoConfigFile::ConvertValue(const GalvoConfigValue& value, const GalvoConfigKey& key)
{
    if (value.isText)
        return value.text;
    const float v = value.number;
    const QByteArray& k = key.settingKey;
    const bool ez = dialect == GalvoConfigDialect::EZCad;
    if (k == "Laser_FiberType") {
        const int id = GalvoConfigText::RoundToInt(double(v));
        if (!ez)
            return id;
        return LaserSourceTables::EZCadFiberSourceMap().value(id, -1);
    }
    if (k == "UserDeviceDef.Size") {
        // A usable correction file was made for its own field, which wins
        // over the configuration's.
        if (corUsable && corFieldSize > 0)
            return float(corFieldSize);
        return v;
    }
    if (k == "Laser_Type") {
        const int code = GalvoConfigText::RoundToInt(double(v));
        // An unlisted code gives -1, which FormatLaserType reports as invalid.
        if (ez)
            return LaserSourceTables::EZCadLaserTypeMap().value(code, -1);
        // SeaCad codes are renumbered: 0 stays 0, 2 and 3 become 1, 4 becomes 2 and 5 becomes 3.
        // Codes 2 and 3 share type 1, so markMOPA is what still tells them apart. Other codes
        // count as fiber lasers.
        switch (code) {
        case 0:
            markCO2 = true;
            return 0;
        case 2:
            markFiber = true;
            return 1;
        case 3:
            markFiber = true;
            markMOPA = true;
            return 1;
        case 4:
            markUV = true;
            return 2;
        case 5:
            markFiber = true;
            return 3;
        default:
            markFiber = true;
            return 1;
        }
    }
    // A percentage becomes a factor: 105 gives 1.05.
    if (k == "Galvo_1_Scale" || k == "Galvo_2_Scale")
        return v / 100.0f;
    if (k == "Galvo_1_Sign" || k == "Galvo_2_Sign")
        return v != 0.0f ? -1.0f : 1.0f;
    // The product can leave the float range: 1e36 would give 1e39, past the limit of about 3.4e38.
    if (k == "Laser_OpenMODelay")
        return Finite(v * 1000.0f);
    if (k == "Laser_MinFreq" || k == "Laser_MaxFreq" || k == "Laser_TickleFreq")
        return v / 1000.0f;
    // 0 gives true and 1 gives false; rounding comes first, so 0.2 counts as 0.
    if (k == "Galvo_1_is_X")
        return GalvoConfigText::RoundToInt(double(v)) == 0;
    // The file's sense is the opposite of the setting's: 0 is stored as true.
    if (EndsWithBitHigh(k))
        return v == 0.0f;
    return v;
}

// Takes the type as converted, not the file's code, and settles the mark flags that later rows
// read.
QString GalvoConfigFile::FormatLaserType(int type)
{
    if (dialect == GalvoConfigDialect::SeaCad) {
        switch (type) {
        case 0:
            markCO2 = true;
            markUV = markFiber = markMOPA = false;
            return GreenText(QStringLiteral("CO2"));
        case 2:
            markUV = true;
            markCO2 = markFiber = markMOPA = false;
            return GreenText(QStringLiteral("UV"));
        default:  // 1 and 3: fiber lasers, MOPA or not
            // markMOPA stays as ConvertValue left it, because type 1 alone does not say whether
            // the file's code was 2 or 3, and FormatFiberType needs to know.
            markFiber = true;
            markCO2 = markUV = false;
            return GreenText(QStringLiteral("Fiber"));
        }
    }
    switch (type) {
    case 0:
        markCO2 = true;
        markUV = false;
        break;
    case 1:
        // markFiber is not set for EZCad; FormatFiberType goes by the CO2, UV and SPI flags being
        // clear.
        markCO2 = markUV = false;
        break;
    case 2:
        markUV = true;
        markCO2 = false;
        break;
    case 3:
        // An SPI source is driven like a fiber laser but is no fiber source
        // of the table.
        markCO2 = markUV = false;
        markSPI = true;
        break;
    default:
        errorText += tr("No valid laser type found.") + QStringLiteral("<br/>");
        return QStringLiteral("<span style='color:red;'>%1</span>").arg(tr("Invalid Laser Type"));
    }
    return GreenText(LaserSourceTables::LaserTypeNames().value(type));
}

QString GalvoConfigFile::FormatFiberType(int id)
{
    // SeaCad gets a row just for MOPA; ApplyTo derives the stored source from the flags.
    if (dialect == GalvoConfigDialect::SeaCad)
        return markMOPA && !markCO2 && !markUV ? QStringLiteral("MOPA") : QString();
    if (markCO2 || markUV || markSPI)
        return QString();
    const QMap<int, QString>& names = LaserSourceTables::FiberSourceNames();
    const QMap<int, bool>& supported = LaserSourceTables::FiberSourceSupported();
    // Both tables must know the id. Otherwise value() would fall back to an empty name or false,
    // and an unknown id would read as an unsupported one.
    if (!names.contains(id) || !supported.contains(id)) {
        errorText += tr("No valid laser type found.") + QStringLiteral("<br/>");
        return QStringLiteral("<span style='color:red;'>%1</span>").arg(tr("Invalid Laser Type"));
    }
    const QString name = names.value(id).toHtmlEscaped();
    if (supported.value(id))
        return QStringLiteral("<span style='color:blue;'><b>%1</b></span>").arg(name);
    errorText += tr("Laser type %1 is not currently supported.").arg(name) + QStringLiteral("<br/>");
    return QStringLiteral("<span style='color:red;'>%1</span>").arg(tr("%1 (Unsupported)").arg(name));
}

// Returns markup ready for the page, so free text is escaped here. Special keys are handled before
// the switch on key.kind. A bad laser type or correction file appends a message on each call,
// which is why BuildSummary clears both texts first.
QString GalvoConfigFile::FormatValue(const GalvoConfigValue& value, const GalvoConfigKey& key)
{
    const QVariant converted = ConvertValue(value, key);
    const QByteArray& k = key.settingKey;
    if (k == "Laser_Type")
        return FormatLaserType(converted.toInt());
    if (k == "Laser_FiberType")
        return FormatFiberType(converted.toInt());
    if (k == "CorrectionFile") {
        if (!corEnabled)
            return QString();
        if (corUsable)
            return corFileName.toHtmlEscaped();
        const QString source = corSourcePath.toHtmlEscaped();
        if (corCorrupt)
            warningText += tr("Data in specified COR file appears to be corrupt:<br/>%1<br/>").arg(source);
        else
            warningText += tr("Unable to locate specified COR file: %1<br/>You will have to manually load your COR "
                              "file in Device Settings.<br/>")
                               .arg(source);
        return QStringLiteral("<span style='color:red;'>%1</span>").arg(tr("Invalid COR file: %1").arg(source));
    }
    if (k == "EnableCorFile")
        return QString();
    if (k == "Galvo_1_Sign" || k == "Galvo_2_Sign")
        return converted.toFloat() < 0 ? tr("Yes") : tr("No");
    if (EndsWithBitHigh(k))
        return converted.toBool() ? tr("High") : tr("Low");
    // markCO2 must already be settled by the laser type's row, or these rows would be missing for
    // a CO2 laser.
    if (!markCO2 && (k == "Laser_CO2FPKStart" || k == "Laser_CO2FPKIncrement" || k == "Laser_CO2FPKEnable" ||
                     k == "Laser_TickleEnable" || k == "Laser_TickleFreq" || k == "Laser_TicklePulse"))
        return QString();
    if (k.endsWith("PortBit")) {
        // -1 stands for no port bit; ConvertValue passes these numbers through unchanged.
        if (value.number == -1.0f)
            return tr("None");
        return QString::number(GalvoConfigText::RoundToInt(double(converted.toFloat())));
    }
    switch (key.kind) {
    case GalvoConfigFloat:
        // Six significant digits are for display: 1234567 reads 1.23457e+06, while ApplyTo stores
        // the unshortened float.
        return QString::number(double(converted.toFloat()), 'g', 6);
    case GalvoConfigInt:
        return QString::number(GalvoConfigText::RoundToInt(double(converted.toFloat())));
    case GalvoConfigText:
        return converted.toString().toHtmlEscaped();
    case GalvoConfigBool:
        return converted.toFloat() != 0.0f || converted.toBool() ? tr("Yes") : tr("No");
    default:
        return QString();
    }
}

QString GalvoConfigFile::BuildSummary()
{
    errorText.clear();
    warningText.clear();
    QString page = tr("<h4>EZCad Config Summary:</h4> Click Next if settings are correct.<br/>Otherwise import "
                      "another config or cancel.<ul>");
    const QStringList& order =
        dialect == GalvoConfigDialect::EZCad ? EZCadDisplayOrder() : SeaCadDisplayOrder();
    // Mapped keys that the display order does not list follow it in the map's sorted order, so a
    // newly mapped key gets its row even when the order was not extended.
    QStringList keys = order;
    for (auto it = keyMap.cbegin(); it != keyMap.cend(); ++it) {
        if (!order.contains(it.key()))
            keys.append(it.key());
    }
    for (const QString& configKey : keys) {
        const auto value = values.constFind(configKey);
        const auto key = keyMap.constFind(configKey);
        if (value == values.cend() || key == keyMap.cend())
            continue;
        const QString text = FormatValue(*value, *key);
        if (text.isEmpty())
            continue;
        // All three texts are filled in by one call, so a "%1" inside a value is not taken for a
        // placeholder. The value is not escaped again because FormatValue returns markup.
        page += QStringLiteral("<li><b>%1</b>: %2 %3</li>\n")
                    .arg(key->label.toHtmlEscaped(), text, key->unit.toHtmlEscaped());
    }
    page += QStringLiteral("</ul>\n");
    if (!errorText.isEmpty())
        page = QStringLiteral("<p style='color:red; font-size:1.5em'><b>%1</b></p>\n%2").arg(errorText, page);
    // Prepended after the errors, so the warnings end up at the top of the page.
    if (!warningText.isEmpty())
        page = QStringLiteral("<p style='color:red; font-size:1.5em'><b>%1</b></p>\n%2").arg(warningText, page);
    return page;
}

// Converts the values afresh instead of using the summary's texts. For SeaCad that conversion also
// raises the flags read after the loop. A key without a value in the configuration is skipped, so
// the loop leaves its setting as the entry had it.
void GalvoConfigFile::ApplyTo(NewDeviceInfo& entry)
{
    QJsonObject& settings = entry.Settings;
    for (auto it = keyMap.cbegin(); it != keyMap.cend(); ++it) {
        const auto value = values.constFind(it.key());
        if (value == values.cend())
            continue;
        const GalvoConfigKey& key = it.value();
        const QString settingKey = QString::fromLatin1(key.settingKey);
        const QVariant converted = ConvertValue(*value, key);
        if (key.settingKey == "Laser_FiberType") {
            settings.insert(settingKey, converted.toInt());
        } else if (key.settingKey == "UserDeviceDef.Size") {
            // One size fills both sides, so the field is taken as square.
            entry.Width = converted.toFloat();
            entry.Height = converted.toFloat();
        } else if (key.settingKey == "CorrectionFile") {
            // Without a usable file the setting is left alone rather than pointed at a missing or
            // corrupt one.
            if (corUsable)
                settings.insert(settingKey, corCopyPath);
        } else if (key.settingKey == "EnableCorFile") {
            // The protocols use a correction file whenever one is set.
        } else if (!value->isText) {
            switch (key.kind) {
            case GalvoConfigBool:
                // ConvertValue returns a bool for some keys and a float for others; a float counts
                // as true when it is not 0.
                settings.insert(settingKey, converted.type() == QVariant::Bool ? converted.toBool()
                                                                               : converted.toFloat() != 0.0f);
                break;
            case GalvoConfigFloat:
                settings.insert(settingKey, double(converted.toFloat()));
                break;
            case GalvoConfigInt:
                // The laser type arrives as an int; floats are rounded, so 2.6 is stored as 3.
                settings.insert(settingKey, converted.type() == QVariant::Int
                                                ? converted.toInt()
                                                : GalvoConfigText::RoundToInt(double(converted.toFloat())));
                break;
            default:
                break;
            }
        }
    }
    if (dialect != GalvoConfigDialect::SeaCad)
        return;
    // Code 3 raises both flags, so MOPA has to be tested first. The result replaces a source the
    // loop may have stored.
    if (markMOPA)
        settings.insert(QStringLiteral("Laser_FiberType"), LaserSourceTables::kFiberSourceJpt);
    else if (markFiber)
        settings.insert(QStringLiteral("Laser_FiberType"), LaserSourceTables::kFiberSourceRaycus);
    const QJsonValue isX = settings.value(QStringLiteral("Galvo_1_is_X"));
    // The exchange needs an explicit false; an absent setting leaves the galvos as they are.
    if (!isX.isBool() || isX.toBool())
        return;
    // The configuration's galvo 1 drives Y: its values belong to galvo 2.
    // A value only one side has moves to the other.
    for (const char* name : {"Sign", "Scale", "Bulge", "Skew", "Trapezoid"}) {
        const QString one = QStringLiteral("Galvo_1_") + QLatin1String(name);
        const QString two = QStringLiteral("Galvo_2_") + QLatin1String(name);
        const QJsonValue a = settings.value(one);
        const QJsonValue b = settings.value(two);
        // Both values are read before either is removed. With Galvo_1_Scale at 1.05 and no
        // Galvo_2_Scale, the result is Galvo_2_Scale at 1.05 and no Galvo_1_Scale; without the
        // removal, side 1 would keep its old value too.
        settings.remove(one);
        settings.remove(two);
        if (b.isDouble())
            settings.insert(one, b);
        if (a.isDouble())
            settings.insert(two, a);
    }
}
