/*
 * Writes G-code by expanding compiled template blocks with the caller's values. A block is found
 * by name, directly or through its fallback, and Expand appends it to the output: first the
 * restores of modes an earlier block left changed, then the elements, with numbers put in at their
 * placeholders. Two kinds of state carry over between expansions: the engine's modal flags and, in
 * the values, the last number written for each variable, by which unchanged words are left out.
 * The tables behind this are built by the constructor and again by Configure.
 */
#include "gcode/gcodetemplateengine.h"

#include "foundation/displayunits.h"
#include "gcode/decimaldigits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("GCodeTemplateEngine", text);
}

using DecimalDigits::kPowersOfTen;

// Keeps the index inside kPowersOfTen, which ends at 10 to the power of 9.
int ClampDecimals(int decimals)
{
    return decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals);
}

} // namespace

GCodeTemplateEngine::GCodeTemplateEngine()
{
    InitTables();
}

// The comment marks are stored first because InitTables builds the bracket table from them.
// InitTables also puts relativeAxes and the decimals back to their starting values.
void GCodeTemplateEngine::Configure(QChar open, QChar close, bool suppress)
{
    commentOpen = open;
    commentClose = close;
    suppressComments = suppress;
    InitTables();
}

void GCodeTemplateEngine::InitTables()
{
    relativeAxes = false;
    distanceDecimals = 3;
    powerDecimals = 1;

    variableIndex.clear();
    // Names that share an index share one value and one last written value: r, a, u, rot and
    // rotation are all 3. The numbers matter elsewhere too: 0 to 6 are scaled as distances and
    // held back when relativeAxes is set, and 7 is converted to a speed per minute.
    const struct {
        const char* name;
        int index;
    } variables[] = {
        {"x", 0},        {"y", 1},     {"z", 2},        {"r", 3},      {"a", 3},        {"u", 3},
        {"rot", 3},      {"rotation", 3}, {"x_probe", 4}, {"y_probe", 5}, {"z_probe", 6}, {"s", 7},
        {"speed", 7},    {"feed", 7},  {"feedrate", 7}, {"p", 8},      {"power", 8},    {"rpms", 8},
        {"spindlespeed", 8}, {"dwell", 9}, {"tool", 10},  {"freq", 12},  {"qpulse", 13},
    };
    for (const auto& v : variables)
        variableIndex.insert(QLatin1String(v.name), v.index);

    modalCodes.clear();
    // The switch at the end of Expand and the kinds of RestoreMode use the same numbers, so the
    // three have to change together.
    modalCodes.insert(QStringLiteral("G90"), 1);
    modalCodes.insert(QStringLiteral("G91"), 2);
    modalCodes.insert(QStringLiteral("G21"), 3);
    modalCodes.insert(QStringLiteral("G20"), 4);

    allBlocksValid = false;
    customBracket = false;
    bracketPairs.clear();
    bracketPairs.insert(QLatin1Char('('), QLatin1Char(')'));
    bracketPairs.insert(QLatin1Char('*'), QLatin1Char('*'));
    bracketPairs.insert(QLatin1Char('['), QLatin1Char(']'));
    bracketPairs.insert(QLatin1Char('{'), QLatin1Char('}'));
    // A mode marker such as |REL| is one token, like a starred pair;
    // otherwise its letters would each begin a token and no marker could
    // ever be read.
    bracketPairs.insert(QLatin1Char('|'), QLatin1Char('|'));
    // A pair needs both marks. The insert replaces an entry with the same opening mark, so a
    // custom pair that opens with "(" takes the place of the default one.
    if (!commentOpen.isNull() && !commentClose.isNull()) {
        bracketPairs.insert(commentOpen, commentClose);
        customBracket = true;
    }
    // Taken after the last insert, or a custom opening mark would be missing from the list.
    openingChars = bracketPairs.keys();

    blockInfo.clear();
    blockOrder.clear();
    const struct {
        const char* name;
        const char* display;
        const char* help;
    } blocks[] = {
        {"home", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Home"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Machine homing routine")},
        {"on_connect", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "On Connect"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Commands to run when the connection to the machine is established")},
        {"focus_z", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Focus Z"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Z axis laser focus (if applicable).")},
        {"start_user", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "User Start Script"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "This will be inserted at the start of the job")},
        {"end_user", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "User End Script"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "This will be inserted at the end of the job")},
        {"tool_on", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Tool On"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Enable the tool")},
        {"tool_off", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Tool Off"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Disable the tool")},
        {"tool_change", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Tool Change"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Change current tool")},
        {"fire_on", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Fire On"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Fire laser in place or while jogging")},
        {"fire_off", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Fire Off"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Stop firing laser in place or after jogging")},
        {"pierce", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Pierce"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Fire the laser initially without moving")},
        {"dwell", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Dwell"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Command to pause movement for given time")},
        {"air_on", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Air On"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Turn on air assist")},
        {"air_off", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Air Off"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Turn off air assist")},
        {"op_start", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Layer Start"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Commands to run before each layer")},
        {"op_end", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Operation End"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Commands to run after each operation")},
        {"move_cut", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Cut Move"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Move while cutting (typically G1)")},
        {"raster", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Raster Move"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Move while engraving a raster image")},
        {"move_rapid", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Rapid Move"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Move without cutting (typically G0)")},
        {"safe_rapid", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Safe Rapid"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Rapid move at a safe height")},
        {"abort", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Abort"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Immediate abort command")},
        {"pause", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Pause"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Immediate pause command")},
        {"resume", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Resume"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Resume after pause command")},
        {"end_cmd", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Job End"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Job completion command, such as M2")},
        {"get_pos", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Get Position"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Get position command")},
        {"probe_z", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Probe Z Axis"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Probe Z axis with touchoff plate")},
        {"zero_all", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero All Axis"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero out all axis")},
        {"zero_x", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero X Axis"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero out the X axis")},
        {"zero_y", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero Y Axis"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero out the Y axis")},
        {"zero_z", QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero Z Axis"),
         QT_TRANSLATE_NOOP("GCodeTemplateEngine", "Zero out the Z axis")},
    };
    for (const auto& b : blocks) {
        const QString name = QLatin1String(b.name);
        blockInfo.insert(name, qMakePair(Tr(b.display), Tr(b.help)));
        blockOrder.append(name);
    }
    blockFallbacks.clear();
    blockFallbacks.insert(QStringLiteral("raster"), QStringLiteral("move_cut"));
    // Only the listing forgets these names. Expansion looks in compiledBlocks, so a hidden block
    // that was compiled can still be written.
    for (const char* hidden : {"tool_change", "op_end", "probe_z", "zero_all", "zero_x", "zero_y", "zero_z", "on_connect"}) {
        blockInfo.remove(QLatin1String(hidden));
        blockOrder.removeAll(QLatin1String(hidden));
    }
}

// False for id 2 alone, the grbl_m3 row of the flavour table.
bool GCodeTemplateEngine::DefaultVariableLaserPower(int flavor)
{
    return flavor != 2;
}

// Gives the block as compiled, without the fallback that FindBlock follows; out is untouched when
// the name is unknown.
bool GCodeTemplateEngine::GetBlock(const QString& name, CompiledBlock& out) const
{
    const auto it = compiledBlocks.constFind(name);
    if (it == compiledBlocks.constEnd())
        return false;
    out = it.value();
    return true;
}

// The pointer leads into compiledBlocks and holds only until that map changes. An empty raster
// block is answered with move_cut; when the fallback was not compiled, the empty block itself is
// returned.
const CompiledBlock* GCodeTemplateEngine::FindBlock(const QString& name) const
{
    auto it = compiledBlocks.constFind(name);
    if (it == compiledBlocks.constEnd())
        return nullptr;
    if (it.value().elements.isEmpty()) {
        // Taken once: the fallback's own fallback is never followed.
        const auto fallback = blockFallbacks.constFind(name);
        if (fallback != blockFallbacks.constEnd()) {
            const auto other = compiledBlocks.constFind(fallback.value());
            if (other != compiledBlocks.constEnd())
                it = other;
        }
    }
    return &it.value();
}

bool GCodeTemplateEngine::ExpandBlock(const QString& name, QByteArray& out, GCodeTemplateValues& values, bool forceAll)
{
    const CompiledBlock* block = FindBlock(name);
    return block && Expand(*block, out, values, forceAll);
}

// Works in two passes. The first, run only for blocks with starred variables, compares values with
// those last written and lists the lines to drop; the second writes the rest and updates the last
// values. With forceAll the first pass is skipped and variables are written even when unset or
// unchanged.
bool GCodeTemplateEngine::Expand(const CompiledBlock& block, QByteArray& out, GCodeTemplateValues& values, bool forceAll)
{
    if (!block.isValid) {
        qDebug().noquote() << block.error;
        return false;
    }
    // Checked before anything is written or any state moves, so a refused
    // expansion leaves both the output and the modal state as they were.
    if (qint64(out.size()) + block.maxExpandedSize > maxOutputBytes) {
        qWarning("G-code template: the output would pass %lld bytes; the block is not written",
                 static_cast<long long>(maxOutputBytes));
        return false;
    }
    const int start = out.size();

    // If an earlier block left the machine in G91 and the baseline is absolute, a G90 line goes
    // out before anything else. The restores have to come first because they may change
    // distanceDecimals and the absolute flag, both read further down.
    if (imperialMode != imperialBaseline)
        RestoreMode(imperialBaseline ? 4 : 3, out, values);
    if (absoluteMode != absoluteBaseline)
        RestoreMode(absoluteBaseline ? 1 : 2, out, values);

    // Lines with a starred variable that did not change are left out whole.
    QVarLengthArray<int32_t, 8> suppressed;
    if (!forceAll && block.hasStarred) {
        int32_t currentLine = -2;
        bool lineHasStar = false;
        bool lineChanged = false;
        // Runs at each change of line and once more after the loop, since no further element
        // follows to close the last line.
        auto closeLine = [&] {
            if (lineHasStar && !lineChanged)
                suppressed.append(currentLine);
        };
        for (const TemplateElement& e : block.elements) {
            if (e.line != currentLine) {
                closeLine();
                currentLine = e.line;
                lineHasStar = false;
                lineChanged = false;
            }
            if (!e.isStarred || !e.hasVariable || e.variableIndex < 0 || e.variableIndex >= values.size())
                continue;
            lineHasStar = true;
            const TemplateValue& v = values[e.variableIndex];
            const bool relative = relativeAxes && e.variableIndex < 7;
            const float current = v.overrideSet ? v.overrideValue : (v.isSet && !relative ? v.value : 0.0f);
            // A variable counts as changed when it has an override, was never written, or differs
            // from the last value written. Axes held back by relativeAxes count only through an
            // override. With X last written as 10, a line whose only starred variable is X is
            // dropped at 10 and stays at 10.5.
            if (v.overrideSet || (v.isSet && !relative && (!v.lastSet || !(current == v.lastValue))))
                lineChanged = true;
        }
        closeLine();
    }

    const DisplayUnits& units = CurrentDisplayUnits();
    const int unitMode = units.mode;
    float distanceFactor = unitMode >= 2 ? units.distanceFactor : 1.0f;
    // The negated test also catches NaN; a factor of 0 would turn each distance into 0.
    if (!(distanceFactor > 0.0f))
        distanceFactor = 1.0f;

    // An index that only moves forward is enough as long as the elements come in ascending line
    // order, the order in which the list was filled.
    int nextSuppressed = 0;
    for (const TemplateElement& e : block.elements) {
        if (!suppressed.isEmpty() && e.line >= 0) {
            while (nextSuppressed < suppressed.size() && suppressed[nextSuppressed] < e.line)
                ++nextSuppressed;
            if (nextSuppressed < suppressed.size() && suppressed[nextSuppressed] == e.line)
                continue;
        }
        if (e.isComment && suppressComments)
            continue;

        if (e.isModeMarker) {
            const TemplateValue& flag = values[GCodeTemplateValues::AbsoluteFlag];
            const char* word = nullptr;
            // Kind 0 writes G91 when the flag is set and not 0, kind 1 writes G90 unless the flag
            // is exactly 1, and any other kind picks G90 for a set flag that is not 0 and G91
            // otherwise. With forceAll the first two write regardless of the flag.
            if (e.markerKind == 0) {
                if (forceAll || (flag.isSet && flag.value != 0.0f))
                    word = "G91";
            } else if (e.markerKind == 1) {
                if (!(!forceAll && flag.isSet && flag.value == 1.0f))
                    word = "G90";
            } else {
                word = flag.isSet && flag.value != 0.0f ? "G90" : "G91";
            }
            if (!word)
                continue;
            int from = 0;
            for (const int at : e.placeholders) {
                out.append(e.bytes.constData() + from, at - from);
                out.append(word, 3);
                from = at;
            }
            out.append(e.bytes.constData() + from, e.bytes.size() - from);
            // This passes over the switch below, so a marker changes no modal flag.
            continue;
        }

        if (e.hasVariable && e.variableIndex >= 0 && e.variableIndex < values.size()) {
            TemplateValue& v = values[e.variableIndex];
            const bool relative = relativeAxes && e.variableIndex < 7;
            float value = v.isSet && !relative ? v.value : 0.0f;
            bool forced = false;
            if (v.overrideSet) {
                // An override serves one element only; the next one with this variable goes back
                // to the normal value.
                value = v.overrideValue;
                v.overrideSet = false;
                v.overrideValue = 0.0f;
                forced = true;
            }
            // A word that is not optional is written whenever its value is set, an optional one
            // only if nothing was written yet or the value differs. With 50 written before, an
            // optional word is left out at 50 and written at 51. With forceAll an unset value is
            // written as 0.
            const bool write = forced || forceAll
                               || (!relative && v.isSet && (!e.isOptional || !v.lastSet || !(value == v.lastValue)));
            if (!write)
                continue;
            AppendValue(e, value, out, unitMode, distanceFactor);
            // Kept before unit scaling, as the comparisons above expect it. Because it is updated
            // at once, a second optional word for the same variable in this block is left out
            // unless forced.
            v.lastValue = value;
            v.lastSet = true;
        } else {
            out.append(e.bytes);
        }

        // Reached only by elements that were written, so a G91 on a suppressed line does not
        // change the mode. A flag that now differs from its baseline is restored at the start of
        // the next expansion.
        switch (e.modalCode) {
        case 1: absoluteMode = true; break;
        case 2: absoluteMode = false; break;
        case 3: imperialMode = false; break;
        case 4: imperialMode = true; break;
        default: break;
        }
    }

    // Nothing is added when nothing was written, so a block whose words were all left out gives no
    // blank line.
    if (out.size() > start && out.at(out.size() - 1) != '\n')
        out.append('\n');
    return true;
}

// A speed goes from per second to per minute: with a factor of 1, 10 becomes 600, and in modes 4
// and 5 the division by 25.4 turns 25.4 into 60. It gets one decimal fewer than a distance.
// Indices 0 to 6 take distanceFactor; values such as dwell and tool pass unscaled. The
// placeholders are ascending offsets into the element's bytes: "X" with one at 1 and the number
// 12.5 gives "X12.5".
void GCodeTemplateEngine::AppendValue(const TemplateElement& element, float value, QByteArray& out, int unitMode,
                                      float distanceFactor) const
{
    float number = value;
    int decimals = distanceDecimals;
    const int index = element.variableIndex;
    if (index == GCodeTemplateValues::Speed) {
        number = (unitMode == 4 || unitMode == 5) ? value * 60.0f / 25.4f : value * 60.0f * distanceFactor;
        decimals = distanceDecimals - 1;
    } else if (index == GCodeTemplateValues::Power) {
        decimals = powerDecimals;
    } else if (index >= 0 && index <= 6) {
        number = value * distanceFactor;
    }
    char digits[kNumberBufferSize];
    const int length = FormatNumberToBuffer(digits, number, decimals);
    int from = 0;
    for (const int at : element.placeholders) {
        out.append(element.bytes.constData() + from, at - from);
        out.append(digits, length);
        from = at;
    }
    out.append(element.bytes.constData() + from, element.bytes.size() - from);
}

// Sets the baseline along with the mode and, for kinds 1 and 2, the absolute flag that the markers
// read. The decimals follow the unit, 3 for millimetres and 4 for inches, because an inch is the
// larger step. An unknown kind writes nothing and returns false.
bool GCodeTemplateEngine::RestoreMode(int kind, QByteArray& out, GCodeTemplateValues& values)
{
    const char* word = nullptr;
    const char* comment = nullptr;
    TemplateValue& flag = values[GCodeTemplateValues::AbsoluteFlag];
    switch (kind) {
    case 1:
        word = "G90";
        comment = "Restore absolute mode";
        absoluteMode = absoluteBaseline = true;
        flag.value = 1.0f;
        flag.isSet = true;
        break;
    case 2:
        word = "G91";
        comment = "Restore relative mode";
        absoluteMode = absoluteBaseline = false;
        flag.value = 0.0f;
        flag.isSet = true;
        break;
    case 3:
        word = "G21";
        comment = "Restore metric mode";
        imperialMode = imperialBaseline = false;
        distanceDecimals = 3;
        break;
    case 4:
        word = "G20";
        comment = "Restore imperial mode";
        imperialMode = imperialBaseline = true;
        distanceDecimals = 4;
        break;
    default:
        return false;
    }
    QByteArray line(word);
    line += MakeComment(QLatin1String(comment));
    // MakeComment ends its text with a line feed but returns nothing at all when comments are
    // suppressed; the word then still needs one.
    if (!line.endsWith('\n'))
        line += '\n';
    out += line;
    return true;
}

QByteArray GCodeTemplateEngine::MakeComment(const QString& text) const
{
    if (suppressComments)
        return QByteArray();
    // An engine that was never configured writes the usual ';' rather than
    // a NUL character into the controller's line.
    QString line(commentOpen.isNull() ? QLatin1Char(';') : commentOpen);
    line += text;
    if (!commentClose.isNull())
        line += commentClose;
    line += QLatin1Char('\n');
    // Replaced in the UTF-8 bytes, so a letter of two bytes becomes two underscores.
    return realtimeSafeComments ? MakeRealtimeSafe(line.toUtf8()) : line.toUtf8();
}

// GRBL acts on "!", "?" and "~" as soon as they arrive, even inside a comment, and treats bytes
// from 0x80 up as further immediate commands. Replacing byte for byte keeps the length.
QByteArray GCodeTemplateEngine::MakeRealtimeSafe(QByteArray text)
{
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '!' || c == '?' || c == '~' || u >= 0x80)
            c = '_';
    }
    return text;
}

QByteArray GCodeTemplateEngine::MakeCommentBytes(const QByteArray& text) const
{
    if (suppressComments)
        return QByteArray();
    QByteArray line;
    line += commentOpen.isNull() ? ';' : commentOpen.toLatin1();
    line += text;
    if (!commentClose.isNull())
        line += commentClose.toLatin1();
    line += '\n';
    return realtimeSafeComments ? MakeRealtimeSafe(line) : line;
}

// Writes the whole part and the fraction as two integers, without a terminating NUL, so callers
// must use the returned length. The longest result is a sign, 15 digits, a point and 9 decimals,
// 26 characters in all. For 12.3456 with 3 decimals the fraction is 346 and the result "12.346".
int GCodeTemplateEngine::FormatNumberToBuffer(char (&buffer)[kNumberBufferSize], float x, int decimals)
{
    decimals = ClampDecimals(decimals);
    // Beyond this no machine coordinate exists, and the integer part would
    // no longer fit the buffer: such a value is written as 0, as a value
    // that is not a number is.
    if (!std::isfinite(x) || std::fabs(double(x)) >= 1e15) {
        qWarning("G-code template: the value %g cannot be written; 0 is written instead", double(x));
        buffer[0] = '0';
        return 1;
    }
    const long long scale = kPowersOfTen[decimals];
    const double whole = std::trunc(double(x));
    long long fraction = DecimalDigits::RoundHalfAway(double(scale) * std::fabs(double(x) - whole));
    unsigned long long magnitude = static_cast<unsigned long long>(std::fabs(whole));
    // Rounding can fill the fraction up: 1.9996 with 3 decimals gives 1000, which is carried into
    // the whole part, and the result is "2".
    if (fraction >= scale) {
        fraction = 0;
        magnitude += 1;
    }
    char* p = buffer;
    char* const end = buffer + kNumberBufferSize;
    // The sign comes from x, since the whole part of -0.5 has the magnitude 0 and holds no sign.
    if (x < 0)
        *p++ = '-';
    p = std::to_chars(p, end, magnitude).ptr;
    p = DecimalDigits::AppendFraction(p, static_cast<unsigned long long>(fraction), decimals);
    return int(p - buffer);
}

QString GCodeTemplateEngine::FormatNumber(float x, int decimals)
{
    char buffer[kNumberBufferSize];
    const int length = FormatNumberToBuffer(buffer, x, decimals);
    return QString::fromLatin1(buffer, length);
}

// Rounds to the decimals currently set, without unit scaling: 1.23456 becomes 1.235 at 3 decimals.
// The work is done in double and only the result is narrowed; infinities and NaN come back as they
// are.
float GCodeTemplateEngine::RoundValue(float x, bool usePowerDecimals) const
{
    if (!std::isfinite(x))
        return x;
    const double scale = double(kPowersOfTen[ClampDecimals(usePowerDecimals ? powerDecimals : distanceDecimals)]);
    return float(std::round(double(x) * scale) / scale);
}
