/*
 * Expands a label template into text by scanning it once from left to right. C and L tokens take
 * the digits that follow, a quote hands over to AppendQuotedLiteral, and single letters write
 * values of the current setting. That setting starts as the caller's own, and a C token with
 * digits changes it for the letters after it, so token order matters. Characters with no meaning
 * are copied as they are.
 */
#include "document/formatcutsettingtext.h"

#include <cstring>
#include <vector>

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "text/formatserialnumber.h"

namespace {

// QChar::isDigit would also take digits of other scripts, so the range is tested by hand.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Up to 6 significant digits, fixed or scientific, whichever is shorter.
QString Shortest(double value)
{
    return QString::number(value, 'g', 6);
}

// A run of digits as a number; runs beyond 32 bits count as out of range.
qint64 ParseRun(const QString& run)
{
    // The -1 lets callers treat an overflowing run like any other bad number: ListEntry goes to
    // entry 0, DeviceNamePart to the start or to the rest of the name.
    bool ok = false;
    const qint64 value = run.toLongLong(&ok);
    return ok ? value : -1;
}

// Entry `index` of a layer list: out of range gives entry 0; an empty list or
// an empty entry gives null (the caller keeps the text's own layer).
const CutSetting* ListEntry(const std::vector<Owned<CutSetting>>& list, qint64 index)
{
    if (list.empty())
        return nullptr;
    if (index < 0 || index >= qint64(list.size()))
        index = 0;
    return list[size_t(index)].get();
}

// "L" with its digits and commas: a start and a length into the name.
QString DeviceNamePart(const QString& spec)
{
    const AppState* state = AppState::Current();
    if (!state || !state->deviceProfile)
        return QString();
    const QString name = state->deviceProfile.Name();
    if (spec.isEmpty())
        return name;
    // For the name ABCDEF, "2,3" gives CDE, "2" and "2,9" give CDEF, "9" falls back to the whole
    // name, and "2," or "2,0" gives nothing. Parts after a second comma are ignored.
    const QStringList parts = spec.split(QLatin1Char(','));
    qint64 start = parts.at(0).isEmpty() ? 0 : ParseRun(parts.at(0));
    if (start < 0 || start >= name.size())
        start = 0;
    if (parts.size() == 1)
        return name.mid(int(start));
    if (parts.at(1).isEmpty())
        return QString();
    const qint64 length = ParseRun(parts.at(1));
    if (length == 0)
        return QString();
    if (length < 0 || start + length > name.size())
        return name.mid(int(start));
    return name.mid(int(start), int(length));
}

QString TypeKey(const CutSetting& setting)
{
    const int type = setting.GetSubLayer().type;
    // Only the single-type keys are written; a combined type gives nothing.
    if (type == CutType::ScanPlusCut)
        return QString();
    return CutTypeKey(type);
}

} // namespace

QString FormatCutSettingText(const QString& text, const CutSetting* own)
{
    const AppState* state = AppState::Current();
    const DisplayUnits& units = CurrentDisplayUnits();
    const CutSetting* setting = own;
    QString out;
    const int n = text.size();
    for (int i = 0; i < n;) {
        const QChar c = text.at(i);
        const char letter = c.toLatin1();
        const bool upper = c.isUpper();
        // Upper-case value letters add the unit.
        auto value = [&](const QString& bare, const QString& suffix) {
            out += upper ? bare + suffix : bare;
        };
        if (letter == 'C') {
            int at = i + 1;
            const bool image = at < n && text.at(at) == QLatin1Char('I');
            if (image)
                ++at;
            int end = at;
            while (end < n && IsAsciiDigit(text.at(end)))
                ++end;
            // CI2 picks entry 2 of the image layers, C2 entry 2 of the vector layers. A C without
            // digits is swallowed and keeps the current setting, while a null entry goes back to
            // `own`, not to the layer chosen before.
            if (end > at && state) {
                const CutSetting* entry =
                    ListEntry(image ? state->imageLayers : state->vectorLayers, ParseRun(text.mid(at, end - at)));
                setting = entry ? entry : own;
            }
            i = end;
            continue;
        }
        if (letter == 'L') {
            int end = i + 1;
            while (end < n && (IsAsciiDigit(text.at(end)) || text.at(end) == QLatin1Char(',')))
                ++end;
            out += DeviceNamePart(text.mid(i + 1, end - i - 1));
            i = end;
            continue;
        }
        if (letter == '\'') {
            i = AppendQuotedLiteral(text, i, out);
            continue;
        }
        ++i;
        // strchr also finds the terminating zero, so letter 0, which toLatin1 gives for characters
        // outside Latin-1, is tested first to keep them in the text. The list must match the
        // letters of the switch below.
        if (!setting) {
            // No layer to read: the value tokens write nothing.
            if (letter == 0 || !std::strchr("ctDdIiKkMmPpQqSsZzn", letter))
                out += c;
            continue;
        }
        const SubLayer& sub = setting->GetSubLayer();
        switch (letter) {
        case 'c': out += setting->name; break;
        case 't': out += TypeKey(*setting); break;
        case 'D': case 'd': value(Shortest(setting->dpi), QStringLiteral(" DPI")); break;
        case 'I': case 'i':
            value(Shortest(double(sub.interval) * units.distanceFactor),
                  QLatin1Char(' ') + units.distanceLabel);
            break;
        case 'K': case 'k':
            // One decimal is fixed here, unlike the other values: 20000 gives 20.0 for k and 20.0
            // kHz for K.
            value(QString::number(sub.frequency / 1000.0, 'f', 1), QStringLiteral(" kHz"));
            break;
        case 'M': case 'm': value(Shortest(sub.minPower), QStringLiteral("%")); break;
        case 'P': case 'p': value(Shortest(sub.maxPower), QStringLiteral("%")); break;
        case 'Q': case 'q': value(Shortest(sub.QPulseWidth), QStringLiteral("ns")); break;
        case 'S': case 's':
            value(Shortest(double(sub.speed) * units.speedFactor), QLatin1Char(' ') + units.speedLabel);
            break;
        case 'Z': case 'z':
            value(Shortest(double(sub.zOffset) * units.distanceFactor), QLatin1Char(' ') + units.distanceLabel);
            break;
        case 'n': out += QString::number(sub.numPasses); break;
        // N and T end here too, since just their lower-case forms are tokens.
        default: out += c; break;
        }
    }
    return out;
}
