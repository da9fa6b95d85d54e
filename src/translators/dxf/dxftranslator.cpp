#include "translators/dxf/dxftranslator.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTextCodec>
#include <QDebug>
#include <QVariant>
#include <QTextStream>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "foundation/widgets/messagebox.h"
#include "geometry/joinshapes.h"
#include "services/preferences.h"
#include "translators/dxf/acipalette.h"

namespace {

QString DxfTr(const char* text)
{
    return QCoreApplication::translate("DXFTranslator", text);
}

// The bytes (read little-endian) that are a line feed or a carriage
// return, each marked by its top bit; no byte is marked that is neither.
inline quint64 DxfLineEnds(quint64 bytes)
{
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kTops = 0x8080808080808080ull;
    const quint64 feeds = bytes ^ (kOnes * '\n');
    const quint64 returns = bytes ^ (kOnes * '\r');
    return (((feeds - kOnes) & ~feeds) | ((returns - kOnes) & ~returns)) & kTops;
}

// The line from `position` on: its end (the offset of its line break), and
// `position` moved past the break, a CR LF pair counting as one. An
// unterminated last line is not read: false, with both at the end of the
// data. Inlined into the value reader, which is most of the lines, and
// walked with the position in a register (a char read may alias the
// reader's members, so walking them directly stores and reloads them for
// every byte).
inline bool DxfLineEndFrom(const char* const bytes, const qint64 count, qint64& position, qint64& end)
{
    qint64 at = position;
    // Eight bytes at a time where eight are left: the first line end among
    // them is the lowest marked byte (a mark above a true one may be false,
    // never one below it), so the byte found is a break.
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        quint64 word = 0;
        while (count - at >= 8) {
            memcpy(&word, bytes + at, 8);
            const quint64 ends = DxfLineEnds(word);
            if (ends != 0) {
                at += __builtin_ctzll(ends) / 8;
                end = at;
                if (bytes[at++] == '\r' && at < count && bytes[at] == '\n')
                    ++at;
                position = at;
                return true;
            }
            at += 8;
        }
    }
    while (at < count) {
        const char c = bytes[at++];
        if (c == '\n' || c == '\r') {
            end = at - 1;
            if (c == '\r' && at < count && bytes[at] == '\n')
                ++at;
            position = at;
            return true;
        }
    }
    end = position = at;
    return false;
}

void DxfTrim(QByteArray& line)
{
    int from = 0;
    int to = line.size();
    while (from < to && DxfIsSpace(line[from]))
        ++from;
    while (to > from && DxfIsSpace(line[to - 1]))
        --to;
    if (from > 0 || to < line.size())
        line = line.mid(from, to - from);
}

// Marks the group and every member dirty, as a move would, but keeps the
// bounds its own plain members already know when no transform can change
// them: a group at the top with the identity, a member with the identity.
// Such a member's bounds worked out with no parent (the join's duplicate
// search takes them for every open path) are its bounds in the group to the
// bit. Computed again when the drawing is centred, they were a tenth of a
// large drawing's import.
void MarkDirtyKeepingPlainBounds(GroupShape* group)
{
    struct Known {
        Shape* shape;
        Rect2 bounds;
        Rect2 pathBounds;
    };
    std::vector<Known> known;
    if (!group->parent && group->transform.IsIdentity()) {
        for (Shape* c = group->FirstChild(); c; c = c->Next()) {
            if (c->GetType() == ShapeType::Group || !c->transform.IsIdentity())
                continue;
            if (c->arrayOwner || c->usesOther || c->usedByOther)
                continue;
            if (c->HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale))
                continue;
            known.push_back(Known{c, c->bounds, c->pathBounds});
        }
    }
    group->MarkGeometryDirty();
    for (const Known& k : known) {
        k.shape->bounds = k.bounds;
        k.shape->pathBounds = k.pathBounds;
        k.shape->ClearCacheBits(Shape::BoundsStale | Shape::PathBoundsStale);
    }
}

// Whether a join could take the path by an end: it has a part that does not
// run on from the one before it.
bool HasFreeEnds(Shape* shape)
{
    PathShape* path = shape ? shape->GetPath() : nullptr;
    int first = 0, previous = 0;
    return path && !path->prims.IsEmpty() && path->FindSubpathStart(first, previous);
}

} // namespace

Translator* CreateDXFTranslator()
{
    return new DXFTranslator();
}

DXFTranslator::DXFTranslator() = default;

DXFTranslator::~DXFTranslator()
{
    // Placeholders belong to block groups, which go with their blocks.
    pendingInserts.clear();
}

void DXFTranslator::SetUnitScale(int preferenceValue)
{
    switch (preferenceValue) {
    case 1: unitScale = 10.0; break;
    case 2: unitScale = 1000.0; break;
    case 3: unitScale = 0.0254; break;
    case 4: unitScale = 25.4; break;
    case 5: unitScale = 304.8; break;
    case 6: unitScale = 1000000.0; break;
    default: unitScale = 1.0; break;
    }
}

bool DXFTranslator::NextLine(qint64& begin, qint64& end)
{
    begin = position;
    return DxfLineEndFrom(data, size, position, end);
}

bool DXFTranslator::ReadTextLine(QByteArray& out)
{
    qint64 begin = 0, end = 0;
    const bool read = NextLine(begin, end);
    // Resizing keeps the array's storage: most lines cost no allocation.
    out.resize(read ? int(end - begin) : 0);
    if (read && end > begin)
        memcpy(out.data(), data + begin, size_t(end - begin));
    return read;
}

bool DXFTranslator::ParseCode(qint64 begin, qint64 end, int& code) const
{
    while (begin < end && DxfIsSpace(data[begin]))
        ++begin;
    while (end > begin && DxfIsSpace(data[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (data[begin] == '-' || data[begin] == '+'))
        negative = data[begin++] == '-';
    if (begin == end)
        return false;
    qint64 v = 0;
    for (qint64 i = begin; i < end; ++i) {
        const char c = data[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    code = int(v);
    return true;
}

// Inlined into the pair readers: it runs for every pair of the file.
Q_ALWAYS_INLINE bool DXFTranslator::ReadCodeLine(int& code)
{
    // Most code lines are a few spaces and digits right before the line
    // end: those are read in one walk, every other line as any line.
    const char* const bytes = data;
    const qint64 count = size;
    qint64 at = position;
    // Most of those are three bytes wide, the code right-aligned ("  0",
    // " 10", "100"), and end in a line feed: taken in one step where the
    // walk below would read the same code from them.
    if (count - at >= 4 && bytes[at + 3] == '\n') {
        const unsigned char* const line = reinterpret_cast<const unsigned char*>(bytes + at);
        const unsigned ones = unsigned(line[2]) - '0';
        const unsigned tens = unsigned(line[1]) - '0';
        const unsigned hundreds = unsigned(line[0]) - '0';
        int value = -1;
        if (ones <= 9) {
            if (line[1] == ' ') {
                if (line[0] == ' ')
                    value = int(ones);
            } else if (tens <= 9) {
                if (line[0] == ' ')
                    value = int(tens * 10 + ones);
                else if (hundreds <= 9)
                    value = int(hundreds * 100 + tens * 10 + ones);
            }
        }
        if (value >= 0) {
            position = at + 4;
            code = value;
            return true;
        }
    }
    while (at < count && bytes[at] == ' ')
        ++at;
    const qint64 digitsFrom = at;
    int value = 0;
    while (at < count && at - digitsFrom < 9 && unsigned(bytes[at] - '0') <= 9) {
        value = value * 10 + (bytes[at] - '0');
        ++at;
    }
    if (at > digitsFrom && at < count && (bytes[at] == '\n' || bytes[at] == '\r')) {
        if (bytes[at] == '\r' && at + 1 < count && bytes[at + 1] == '\n')
            ++at;
        position = at + 1;
        code = value;
        return true;
    }
    qint64 begin = 0, end = 0;
    return NextLine(begin, end) && ParseCode(begin, end, code);
}

bool DXFTranslator::ReadPairAt(int& code, qint64& begin, qint64& end)
{
    if (position == peekedAt) {
        // The code line was read by PeekCode just before.
        code = peekedCode;
        position = peekedNext;
    } else if (!ReadCodeLine(code)) {
        return false;
    }
    return ReadValueLine(begin, end);
}

// Inlined into the pair readers, as the code line is.
Q_ALWAYS_INLINE bool DXFTranslator::ReadValueLine(qint64& begin, qint64& end)
{
    const char* const bytes = data;
    qint64 b = position;
    qint64 e = 0;
    const bool read = DxfLineEndFrom(bytes, size, position, e);
    if (read) {
        while (b < e && DxfIsSpace(bytes[b]))
            ++b;
        while (e > b && DxfIsSpace(bytes[e - 1]))
            --e;
    }
    begin = b;
    end = e;
    return read;
}

bool DXFTranslator::ReadPair(int& code, QByteArray& value)
{
    qint64 begin = 0, end = 0;
    if (!ReadPairAt(code, begin, end))
        return false;
    CopyValue(begin, end, value);
    return true;
}

bool DXFTranslator::ReadEntityPairAt(int& code, qint64& begin, qint64& end)
{
    // PeekCode and ReadPairAt in one: the code line is read once, and only
    // a code 0 is kept for the reader that comes next.
    const qint64 saved = position;
    if (position == peekedAt) {
        code = peekedCode;
        position = peekedNext;
    } else if (!ReadCodeLine(code)) {
        position = saved;
        return false;
    }
    if (code == 0) {
        peekedAt = saved;
        peekedCode = code;
        peekedNext = position;
        position = saved;
        return false;
    }
    return ReadValueLine(begin, end);
}

void DXFTranslator::ApplyCommonPropertyAt(int code, qint64 begin, qint64 end, QByteArray& scratch)
{
    if (!IsCommonPropertyCode(code))
        return;
    CopyValue(begin, end, scratch);
    ApplyCommonProperty(code, scratch);
}

void DXFTranslator::CopyValue(qint64 begin, qint64 end, QByteArray& value) const
{
    value.resize(int(end - begin));
    if (end > begin)
        memcpy(value.data(), data + begin, size_t(end - begin));
}

bool DXFTranslator::PeekCode(int& code)
{
    if (position == peekedAt) {
        code = peekedCode;
        return true;
    }
    const qint64 saved = position;
    const bool read = ReadCodeLine(code);
    if (read) {
        peekedAt = saved;
        peekedCode = code;
        peekedNext = position;
    }
    position = saved;
    return read;
}

bool DXFTranslator::FindSection(const char* name)
{
    int code = 0;
    QByteArray value;
    // The search may walk a whole ENTITIES section (a drawing that keeps
    // its OBJECTS after it): its values are looked at where they lie.
    static constexpr char kSection[] = "SECTION";
    constexpr qint64 kSectionLength = sizeof(kSection) - 1;
    while (position < size) {
        SkipPairsOtherThanCodeZero();
        if (position >= size)
            break;
        qint64 begin = 0, end = 0;
        if (!ReadPairAt(code, begin, end))
            return false;
        if (code != 0 || end - begin != kSectionLength || memcmp(data + begin, kSection, size_t(kSectionLength)) != 0)
            continue;
        if (!ReadTextLine(codeLine))
            return false;
        DxfTrim(codeLine);
        bool ok = false;
        code = codeLine.toInt(&ok, 10);
        if (!ok)
            continue;
        if (!ReadTextLine(value))
            return false;
        DxfTrim(value);
        if (code == 2 && value == name)
            return true;
        // Every section met on the way is remembered: the reader then
        // walks the file once, not once for each section it reads.
        if (code == 2 && !sectionStarts.contains(value))
            sectionStarts.insert(value, position);
    }
    return false;
}

void DXFTranslator::SkipPairsOtherThanCodeZero()
{
    // The pairs a section search passes over by the million: a code line of
    // plain digits that is not 0, and a value that is never looked at. In
    // one loop over bytes kept in registers they cost a fraction of a read
    // pair each. Anything else (a code 0, a sign, a tab, a line without its
    // end) stops here, where the general walk reads it and fails as it
    // would have.
    if (position == peekedAt)
        return;
    const char* const bytes = data;
    const qint64 count = size;
    qint64 at = position;
    while (at < count) {
        qint64 i = at;
        while (i < count && bytes[i] == ' ')
            ++i;
        int code = 0;
        int digits = 0;
        while (i < count && digits < 9 && bytes[i] >= '0' && bytes[i] <= '9') {
            code = code * 10 + (bytes[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || code == 0 || i >= count || (bytes[i] != '\n' && bytes[i] != '\r'))
            break;
        i += bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n' ? 2 : 1;
        while (i < count && bytes[i] != '\n' && bytes[i] != '\r')
            ++i;
        if (i >= count)
            break;
        i += bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n' ? 2 : 1;
        at = i;
    }
    position = at;
}

bool DXFTranslator::GoToSection(const char* name)
{
    const auto known = sectionStarts.constFind(QByteArray(name));
    if (known != sectionStarts.constEnd()) {
        position = *known;
        return true;
    }
    // Not met yet: on from the furthest point walked, where the search
    // stopped last.
    position = walked;
    const bool found = FindSection(name);
    walked = std::max(walked, position);
    if (found)
        sectionStarts.insert(QByteArray(name), position);
    return found;
}

int DXFTranslator::FindSectionAhead(const char* name, qint64 from, qint64& head)
{
    // Every head the walk can meet has a line that reads "SECTION" (blanks
    // around it allowed) after a code line of 0. "SECTION" never reads as
    // a code, so a walk that can read the file reads that line as a value
    // and the line before it as its code: it is a head unless it lies in
    // the two lines after the head before it, which that head takes as its
    // code and name. The heads are found in order, each checked by the
    // rules the walk reads them by.
    const char* const bytes = data;
    const qint64 count = size;
    static constexpr char kSection[] = "SECTION";
    constexpr qint64 kSectionLength = sizeof(kSection) - 1;
    const size_t nameLength = strlen(name);
    auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    auto lineEnd = [&](qint64 at) {
        while (at < count && !isBreak(bytes[at]))
            ++at;
        return at;
    };
    // Past the line break at `at`.
    auto nextLine = [&](qint64 at) { return at + (bytes[at] == '\r' && at + 1 < count && bytes[at + 1] == '\n' ? 2 : 1); };
    auto trimmed = [&](qint64 begin, qint64 end) {
        while (begin < end && DxfIsSpace(bytes[begin]))
            ++begin;
        while (end > begin && DxfIsSpace(bytes[end - 1]))
            --end;
        return std::make_pair(begin, end);
    };
    auto stop = [&](qint64 at, int answer) {
        aheadScanned = at;
        return answer;
    };
    // Where the last head met ends, past its name line.
    qint64 taken = from;
    qint64 at = from;
    while (at < count) {
        // An 'S' is rare among numbers and handles (hexadecimal digits).
        const void* s = memchr(bytes + at, 'S', size_t(count - at));
        if (!s)
            break;
        const qint64 word = static_cast<const char*>(s) - bytes;
        if (count - word < kSectionLength || memcmp(bytes + word, kSection, size_t(kSectionLength)) != 0) {
            at = word + 1;
            continue;
        }
        qint64 begin = word;
        while (begin > from && !isBreak(bytes[begin - 1]))
            --begin;
        const qint64 end = lineEnd(word + kSectionLength);
        // An unterminated line is never read: nothing after it is found.
        if (end >= count)
            break;
        at = nextLine(end);
        const auto [wordBegin, wordEnd] = trimmed(begin, end);
        if (wordBegin != word || wordEnd != word + kSectionLength)
            continue;
        // The first line of the walk, or the first after a head, is read
        // as a code: the walk stops there.
        if (begin == from || begin == taken)
            return stop(begin, -1);
        qint64 codeEnd = begin - 1;
        if (bytes[codeEnd] == '\n' && codeEnd > from && bytes[codeEnd - 1] == '\r')
            --codeEnd;
        qint64 codeBegin = codeEnd;
        while (codeBegin > from && !isBreak(bytes[codeBegin - 1]))
            --codeBegin;
        int code = 0;
        if (!ParseCode(codeBegin, codeEnd, code) || code != 0)
            continue;
        // A head: its code line and its name line, as the walk reads them.
        const qint64 nameCodeEnd = lineEnd(at);
        if (nameCodeEnd >= count)
            break;
        QByteArray codeLine(bytes + at, int(nameCodeEnd - at));
        DxfTrim(codeLine);
        bool ok = false;
        const int nameCode = codeLine.toInt(&ok, 10);
        // The walk would read the name line as the next code.
        if (!ok)
            return stop(begin, -1);
        const qint64 nameBegin = nextLine(nameCodeEnd);
        const qint64 nameEnd = lineEnd(nameBegin);
        if (nameEnd >= count)
            break;
        at = taken = nextLine(nameEnd);
        if (nameCode != 2)
            continue;
        const auto [valueBegin, valueEnd] = trimmed(nameBegin, nameEnd);
        if (size_t(valueEnd - valueBegin) == nameLength && memcmp(bytes + valueBegin, name, nameLength) == 0) {
            head = taken;
            return stop(taken, 1);
        }
        const QByteArray met(bytes + valueBegin, int(valueEnd - valueBegin));
        if (!sectionStarts.contains(met))
            sectionStarts.insert(met, taken);
    }
    return stop(count, 0);
}

bool DXFTranslator::GoToSectionAhead(const char* name)
{
    const auto known = sectionStarts.constFind(QByteArray(name));
    if (known != sectionStarts.constEnd()) {
        position = *known;
        return true;
    }
    if (aheadInDoubt)
        return GoToSection(name);
    qint64 head = 0;
    const int found = FindSectionAhead(name, std::max(walked, aheadScanned), head);
    if (found < 0) {
        aheadInDoubt = true;
        return GoToSection(name);
    }
    if (found == 0)
        return false;
    sectionStarts.insert(QByteArray(name), head);
    position = head;
    return true;
}

Shape* DXFTranslator::ImportBytes(QByteArray bytes)
{
    ownedBytes = std::move(bytes);
    Shape* result = Import(ownedBytes.constData(), ownedBytes.size());
    ownedBytes = QByteArray();
    return result;
}

Shape* DXFTranslator::Import(const char* bytes, qint64 count)
{
    const Preferences* prefs = CurrentPreferences();
    SetUnitScale(prefs ? prefs->DXFUnits : 0);
    autoDetectUnits = prefs ? prefs->DXFAutoDetectUnits : true;
    data = bytes;
    size = bytes ? count : 0;
    position = 0;
    peekedAt = -1;
    refused = false;
    refusal.clear();
    shapesMade = placeholdersMade = 0;
    solidDashedLines = droppedFaceEdges = brokenEntities = unreadableSplines = textsWithoutCapHeight = 0;
    splineSubdivisionLeft = kSplineSubdivisionBudget;
    paperSpaceEntities = hiddenLayerEntities = invisibleEntities = zeroLengthLines = splinesWithoutCurve = 0;
    unsupportedEntities.clear();
    acadVersion.clear();
    codePage.clear();
    textCodec = nullptr;

    // The table may have been filled or changed since the last import.
    layerByValue.clear();
    sectionStarts.clear();
    walked = 0;
    aheadScanned = 0;
    aheadInDoubt = false;
    if (GoToSection("HEADER"))
        ReadHeader();
    if (GoToSection("TABLES"))
        ReadTables();
    // Found by their heads' bytes: OBJECTS is mostly kept after ENTITIES,
    // and a drawing without BLOCKS would have the entities walked for it.
    if (GoToSectionAhead("OBJECTS"))
        ReadObjects();
    if (GoToSectionAhead("BLOCKS"))
        ReadEntities(true);
    // A definition left open at the end of the section ends with it.
    if (currentBlock)
        ReadBlockEnd();
    ResolveBlockReferences();
    targetGroup = nullptr;
    const bool hasEntities = !refused && GoToSectionAhead("ENTITIES");
    if (!refused && !hasEntities) {
        SetNothingReason(DxfTr("It has no ENTITIES section, so it holds no DXF drawing."));
        return nullptr;
    }
    auto result = std::make_unique<GroupShape>();
    targetGroup = result.get();
    // Joined after reading: the plain lines wait as records.
    const float tolerance = prefs ? prefs->DXFAutoClose : 0.0f;
    plainLines.Clear();
    plainLineColors = {};
    plainLineGroup = tolerance > 0.0f ? result.get() : nullptr;
    if (!refused)
        ReadEntities(false);
    plainLineGroup = nullptr;
    targetGroup = nullptr;
    DropPendingInserts();
    // Everything is read: the file's bytes go before the shapes are joined.
    data = nullptr;
    size = position = 0;
    peekedAt = -1;
    ownedBytes = QByteArray();
    // Block contents are never part of the result: their colours claim no
    // layer (the copies are registered on their own).
    QVector<Shape*> blockTrees;
    for (auto& entry : blocks)
        blockTrees.append(entry.second->group.get());
    for (auto& old : replacedBlocks)
        blockTrees.append(old->group.get());
    colorMap.ForgetTrees(blockTrees);

    if (refused) {
        const QString where = sourcePath.isEmpty() ? QString() : sourcePath + QLatin1Char('\n');
        ShowRefusalBox(DxfTr("DXF import"), where + DxfTr("The file was not read: %1.").arg(refusal), quiet);
        // The shapes made so far leave the colour map with their group.
        colorMap.ForgetTree(result.get());
        plainLines.Clear();
        plainLineColors = {};
        return nullptr;
    }
    // Told also when nothing is left: the user learns why.
    ShowImportReport(DxfTr("DXF import"), ImportReport(), quiet);
    if (result->ChildCount() == 0 && plainLines.IsEmpty()) {
        colorMap.ForgetTree(result.get());
        return nullptr;
    }

    const Point2 signs = prefs ? prefs->MirrorPoint(Point2(1.0f, 1.0f)) : Point2(1.0f, 1.0f);
    colorMap.AssignLayers();
    for (int i = 0; i < plainLines.Size(); ++i)
        plainLines.lines[size_t(i)].layer = GetCutSetting(colorMap.Groups()[plainLineColors[size_t(i)]].givenLayer, false);
    plainLineColors = {};
    if (tolerance > 0.0f)
        AutoCloseShapes(result.get(), tolerance);
    plainLines.Clear();
    Matrix2x3 m = result->transform;
    m.ScaleXY(signs.x, signs.y);
    // Marks the group and every child dirty as well.
    if (m.IsIdentity() && result->transform.IsIdentity())
        MarkDirtyKeepingPlainBounds(result.get());
    else
        result->SetTransform(m);
    return result.release();
}

void DXFTranslator::ReadHeader()
{
    int code = 0;
    QByteArray value;
    QByteArray variable;
    while (ReadPair(code, value)) {
        if (code == 0 && value == "ENDSEC")
            break;
        if (code == 9) {
            variable = value;
        } else if (code == 1 && variable == "$ACADVER") {
            acadVersion = value;
        } else if (code == 3 && variable == "$DWGCODEPAGE") {
            codePage = value;
        } else if (code == 10 || code == 20) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                continue;
            if (variable == "$EXTMIN")
                (code == 10 ? extMinX : extMinY) = v;
            else if (variable == "$EXTMAX")
                (code == 10 ? extMaxX : extMaxY) = v;
        } else if (code == 70 && variable == "$INSUNITS" && autoDetectUnits) {
            switch (value.toInt()) {
            case 1: unitScale = 25.4; break;
            case 2: unitScale = 304.8; break;
            case 4: unitScale = 1.0; break;
            case 5: unitScale = 10.0; break;
            case 6: unitScale = 1000.0; break;
            case 7: unitScale = 1000000.0; break;
            case 8: unitScale = 0.0000254; break;  // microinches
            case 9: unitScale = 0.0254; break;     // mils
            default: break;
            }
        }
    }
    if (extMinX > extMaxX || extMinY > extMaxY || extMaxX - extMinX > 1e8 || extMaxY - extMinY > 1e8)
        extMinX = extMinY = extMaxX = extMaxY = 0.0;

    // Release 2007 (AC1021) and later store UTF-8 whatever the code page.
    const bool unicodeRelease = acadVersion.startsWith("AC") && acadVersion.mid(2).toInt() >= 1021;
    if (!unicodeRelease && !codePage.isEmpty()) {
        // "ANSI_1252" is Windows code page 1252, and so on; "DOS850" and
        // the like are IBM code pages.
        const QByteArray page = codePage.toUpper();
        QByteArray name;
        if (page.startsWith("ANSI_"))
            name = "windows-" + page.mid(5);
        else if (page.startsWith("DOS"))
            name = "IBM" + page.mid(3);
        textCodec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
        // 932, 936, 949 and 950 are not Windows names of Qt's codecs.
        if (!textCodec && page == "ANSI_932")
            textCodec = QTextCodec::codecForName("Shift_JIS");
        else if (!textCodec && page == "ANSI_936")
            textCodec = QTextCodec::codecForName("GBK");
        else if (!textCodec && page == "ANSI_949")
            textCodec = QTextCodec::codecForName("EUC-KR");
        else if (!textCodec && page == "ANSI_950")
            textCodec = QTextCodec::codecForName("Big5");
        if (!textCodec)
            qDebug().noquote() << "DXF import: unknown code page" << codePage << "- text read as UTF-8";
    }
}

QString DXFTranslator::DecodeText(const QByteArray& value) const
{
    QString text;
    if (textCodec) {
        text = textCodec->toUnicode(value);
    } else {
        QTextCodec::ConverterState state;
        text = QTextCodec::codecForMib(106)->toUnicode(value.constData(), value.size(), &state);
        // Bytes that are not UTF-8 in a drawing of unknown release: the
        // usual code page of the releases that did not use UTF-8.
        if (state.invalidChars > 0 || state.remainingChars > 0) {
            if (QTextCodec* latin = QTextCodec::codecForName("windows-1252"))
                text = latin->toUnicode(value);
        }
    }
    // "\U+XXXX": a character by its code point, in every release.
    for (int at = text.indexOf(QLatin1String("\\U+")); at >= 0; at = text.indexOf(QLatin1String("\\U+"), at + 1)) {
        if (at + 7 > text.size())
            break;
        bool ok = false;
        const uint code = text.midRef(at + 3, 4).toUInt(&ok, 16);
        if (!ok || text.midRef(at + 3, 4).contains(QLatin1Char('+')) || text.midRef(at + 3, 4).contains(QLatin1Char('-')))
            continue;
        text.replace(at, 7, QChar(ushort(code)));
    }
    return text;
}

void DXFTranslator::ReadTables()
{
    int code = 0;
    QByteArray value;
    while (ReadPair(code, value)) {
        if (code != 0)
            continue;
        if (value == "LAYER")
            ReadLayer();
        else if (value == "STYLE")
            ReadTextStyle();
        else if (value == "LTYPE")
            ReadLineType();
        else if (value == "ENDSEC")
            break;
    }
}

void DXFTranslator::ReadLayer()
{
    DxfLayer layer;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        switch (code) {
        case 2: layer.name = QString::fromUtf8(value); break;
        case 5: layer.handle = QString::fromUtf8(value); break;
        case 62: layer.colorIndex = value.toInt(); break;
        case 70: layer.flags = value.toInt(); break;
        case 420: {
            bool ok = false;
            const uint rgb = value.toUInt(&ok);
            if (ok) {
                layer.trueColor = rgb & 0xFFFFFFu;
                layer.hasTrueColor = true;
            }
            break;
        }
        default: break;
        }
    }
    if (layer.colorIndex < 0) {
        layer.visible = false;
        // The most negative int has no positive twin.
        layer.colorIndex = layer.colorIndex == std::numeric_limits<int>::min() ? 256 : -layer.colorIndex;
    }
    if (layer.colorIndex < 256) {
        layer.color = layer.hasTrueColor ? QColor(QRgb(0xFF000000u | layer.trueColor))
                                         : AciPalette::Color(layer.colorIndex);
    } else {
        qDebug().noquote() << "layer color > 255";
    }
    layers.insert(layer.name, layer);
    layerByValue.clear();
}

void DXFTranslator::ReadTextStyle()
{
    DxfTextStyle style;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        switch (code) {
        // Decoded like the text that names them.
        case 2: style.name = DecodeText(value); break;
        case 3: style.fontFile = DecodeText(value); break;
        case 40: style.fixedHeight = value.toFloat(); break;
        case 41: style.widthFactor = value.toFloat(); break;
        case 1000: style.fontFamily = DecodeText(value); break;
        default: break;
        }
    }
    if (!style.name.isEmpty())
        textStyles.insert(style.name.toUpper(), style);
}

void DXFTranslator::ReadLineType()
{
    DxfLineType type;
    int count = 0;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        switch (code) {
        case 2: type.name = QString::fromUtf8(value); break;
        case 40: type.patternLength = value.toFloat(); break;
        case 49: {
            bool ok = false;
            const float e = value.toFloat(&ok);
            if (ok && std::isfinite(e))
                type.elements.append(e);
            break;
        }
        case 73: count = value.toInt(); break;
        default: break;
        }
    }
    if (!type.name.isEmpty() && count > 1 && type.patternLength > 0.0f && std::isfinite(type.patternLength)
        && !type.elements.isEmpty())
        lineTypes.insert(type.name.toUpper(), type);
}

void DXFTranslator::ApplyCommonProperty(int code, const QByteArray& value)
{
    switch (code) {
    case 8: {
        QMap<QString, DxfLayer>::const_iterator it;
        const auto known = layerByValue.constFind(value);
        if (known != layerByValue.constEnd()) {
            it = *known;
        } else {
            it = layers.constFind(QString::fromUtf8(value));
            if (layerByValue.size() < kMaxRememberedLayerValues)
                layerByValue.insert(value, it);
        }
        if (it != layers.constEnd()) {
            entityLayer = *it;
            entityColor = it->color;
            // Layer flag 1: frozen.
            entityOnHiddenLayer = !it->visible || (it->flags & 1);
        }
        break;
    }
    case 60: entityVisible = value.toInt() == 0; break;
    case 67: entityPaperSpace = value.toInt() == 1; break;
    case 62: {
        const int index = value.toInt();
        if (index == 256)
            break;
        // Past the palette there is no colour: the shape goes to the
        // colour map's default like any entity without one.
        entityColor = index > 256 ? QColor() : AciPalette::Color(std::max(index, 0));
        break;
    }
    default: break;
    }
}

void DXFTranslator::ReadEntities(bool inBlocksSection)
{
    int code = 0;
    QByteArray value;
    while (!refused && ReadPair(code, value)) {
        if (code != 0)
            continue;
        entityVisible = true;
        entityPaperSpace = false;
        entityOnHiddenLayer = false;
        if (value == "BLOCK") {
            if (inBlocksSection)
                ReadBlockStart();
        } else if (value == "ENDBLK") {
            if (inBlocksSection)
                ReadBlockEnd();
        } else if (value == "INSERT") {
            ReadInsert();
        } else if (value == "LWPOLYLINE")
            ReadLwPolyline();
        else if (value == "POLYLINE")
            ReadPolyline();
        else if (value == "LINE")
            ReadLineEntity();
        else if (value == "CIRCLE")
            ReadCircle();
        else if (value == "ELLIPSE")
            ReadEllipse();
        else if (value == "ARC")
            ReadArc();
        else if (value == "DIMENSION")
            ReadDimension();
        else if (value == "SPLINE")
            ReadSpline();
        else if (value == "TEXT")
            ReadText();
        else if (value == "ATTRIB")
            ReadAttrib();
        else if (value == "MTEXT")
            ReadMText();
        else if (value == "ENDSEC")
            break;
        else if (!inBlocksSection && value != "SEQEND" && value != "VERTEX" && value != "EOF")
            SkipUnsupported(value);
    }
}

bool DXFTranslator::LeftOut()
{
    // Block definitions are drawn through their inserts: what they leave
    // out is counted for the drawing's own entities only.
    const bool counted = !inBlock;
    if (entityPaperSpace) {
        paperSpaceEntities += counted;
        return true;
    }
    if (!skipInvisible)
        return false;
    if (entityOnHiddenLayer) {
        hiddenLayerEntities += counted;
        return true;
    }
    if (!entityVisible) {
        invisibleEntities += counted;
        return true;
    }
    return false;
}

void DXFTranslator::SkipUnsupported(const QByteArray& type)
{
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        if (code == 8 || code == 60 || code == 67)
            ApplyCommonProperty(code, value);
    }
    // A viewport of a layout, or a hatch on a hidden layer, is left out for
    // that reason.
    if (!LeftOut() && unsupportedEntities.size() < 100)
        ++unsupportedEntities[type];
}

QStringList DXFTranslator::ImportReport() const
{
    QStringList lines;
    AddReportLine(lines, paperSpaceEntities, DxfTr("1 entity in paper space was left out"),
                  DxfTr("%1 entities in paper space were left out"));
    AddReportLine(lines, hiddenLayerEntities, DxfTr("1 entity on a frozen or switched-off layer was left out"),
                  DxfTr("%1 entities on frozen or switched-off layers were left out"));
    AddReportLine(lines, invisibleEntities, DxfTr("1 invisible entity was left out"),
                  DxfTr("%1 invisible entities were left out"));
    for (auto it = unsupportedEntities.constBegin(); it != unsupportedEntities.constEnd(); ++it) {
        const QString type = QString::fromLatin1(it.key());
        AddReportLine(lines, it.value(), DxfTr("1 %1 entity was left out: it is not supported").arg(type),
                      DxfTr("%2 %1 entities were left out: they are not supported").arg(type, QStringLiteral("%1")));
    }
    AddReportLine(lines, zeroLengthLines, DxfTr("1 line of zero length was left out"),
                  DxfTr("%1 lines of zero length were left out"));
    AddReportLine(lines, unreadableSplines, DxfTr("1 spline was left out: its knots do not fit its degree and points"),
                  DxfTr("%1 splines were left out: their knots do not fit their degree and points"));
    AddReportLine(lines, splinesWithoutCurve,
                  DxfTr("1 spline was left out: it has neither control points nor two fit points"),
                  DxfTr("%1 splines were left out: they have neither control points nor two fit points"));
    AddReportLine(lines, textsWithoutCapHeight,
                  DxfTr("1 text was left out: its font has no capital height to size it by"),
                  DxfTr("%1 texts were left out: their font has no capital height to size them by"));
    AddReportLine(lines, brokenEntities, DxfTr("1 entity with unreadable or too large numbers was left out"),
                  DxfTr("%1 entities with unreadable or too large numbers were left out"));
    AddReportLine(lines, droppedFaceEdges,
                  DxfTr("1 polyface edge was left out: its vertex numbers are out of range"),
                  DxfTr("%1 polyface edges were left out: their vertex numbers are out of range"));
    AddReportLine(lines, solidDashedLines,
                  DxfTr("1 dashed line was drawn solid: its line type scale is not above 0, or it would have more "
                        "than %1 dashes").arg(kMaxDashes),
                  DxfTr("%1 dashed lines were drawn solid: their line type scale is not above 0, or they would "
                        "have more than %2 dashes").arg(QStringLiteral("%1"), QString::number(kMaxDashes)));
    return lines;
}

void DXFTranslator::Refuse(const QString& reason)
{
    if (!refused) {
        refused = true;
        refusal = reason;
    }
}

bool DXFTranslator::CountShape(qint64 count)
{
    shapesMade += count;
    if (shapesMade > maxShapes)
        Refuse(DxfTr("it would make more than %1 shapes").arg(maxShapes));
    return !refused;
}

void DXFTranslator::AddShape(Shape* shape)
{
    if (!targetGroup) {
        // An entity of the BLOCKS section outside any definition.
        delete shape;
        return;
    }
    shape->sourceIndex = nextShapeId++;
    if (inBlock && currentBlock)
        ++currentBlock->leaves;
    colorMap.AddShape(entityColor, shape);
    targetGroup->AddChild(std::unique_ptr<Shape>(shape), false);
}

void DXFTranslator::AutoCloseShapes(GroupShape* root, float tolerance)
{
    joinCancelled = false;
    // An open path of a group: a shape taken out of it, or a plain line kept
    // as a record.
    struct OpenPath {
        std::unique_ptr<Shape> shape;
        int line = -1;
    };
    auto settingOf = [this](const OpenPath& p) {
        return p.line >= 0 ? plainLines.lines[size_t(p.line)].layer : p.shape->layer;
    };
    auto putBack = [this](GroupShape* group, OpenPath& p) {
        if (p.line >= 0)
            group->AddChild(plainLines.Make(p.line), false);
        else
            group->AddChild(std::move(p.shape), false);
    };
    QVector<GroupShape*> work{root};
    for (int w = 0; w < work.size(); ++w) {
        GroupShape* group = work[w];
        std::vector<OpenPath> open;
        // The records stand among the drawing's own paths where they were read.
        const int lineCount = group == root ? plainLines.Size() : 0;
        int nextLine = 0;
        // Taken out of the group as the paths are (their layer learns of it).
        auto takeLines = [&](int upTo) {
            for (; nextLine < lineCount && plainLines.lines[size_t(nextLine)].place <= upTo; ++nextLine) {
                if (CutSetting* layer = plainLines.lines[size_t(nextLine)].layer)
                    layer->changed = true;
                open.push_back(OpenPath{nullptr, nextLine});
            }
        };
        int place = 0;
        for (Shape* child = group->FirstChild(); child; ++place) {
            takeLines(place);
            Shape* next = child->Next();
            if (child->GetType() == ShapeType::Path)
                open.push_back(OpenPath{group->RemoveChild(child, false), -1});
            else if (child->GetType() == ShapeType::Group)
                work.append(static_cast<GroupShape*>(child));
            child = next;
        }
        takeLines(std::numeric_limits<int>::max());
        while (!open.empty()) {
            // A cancelled join leaves every later path as it was read, so
            // the user is not asked again for each remaining cut setting.
            if (joinCancelled) {
                for (OpenPath& p : open)
                    putBack(group, p);
                open.clear();
                break;
            }
            // One batch per cut setting, in the order of its first path.
            CutSetting* setting = settingOf(open.front());
            std::vector<OpenPath> batch;
            std::vector<OpenPath> rest;
            for (OpenPath& p : open)
                (settingOf(p) == setting ? batch : rest).push_back(std::move(p));
            open = std::move(rest);

            // A join needs two paths with free ends (a path whose every
            // part runs on from the one before has none): with fewer the
            // join would only compare and put back what it was given.
            int withEnds = 0;
            for (const OpenPath& p : batch) {
                withEnds += p.line >= 0 || HasFreeEnds(p.shape.get());
                if (withEnds == 2)
                    break;
            }
            if (withEnds < 2) {
                for (OpenPath& p : batch)
                    putBack(group, p);
                continue;
            }
            QVector<Shape*> input;
            input.reserve(int(batch.size()));
            for (const OpenPath& p : batch)
                input.append(p.line >= 0 ? plainLines.Token(p.line) : p.shape.get());
            JoinShapesParams params;
            params.recordUndo = false;
            params.tolerance = tolerance;
            params.SetShapes(input);
            params.progressSeam = joinProgressSeam;
            params.lines = &plainLines;
            const bool joined = JoinShapes(params);
            if (!joined) {
                joinCancelled = true;
                qInfo().noquote() << "DXF import: joining open paths cancelled; the paths stay as they were read";
            }
            if (!joined || !params.changed) {
                for (OpenPath& p : batch)
                    putBack(group, p);
                continue;
            }
            std::vector<std::unique_ptr<Shape>> made = params.TakeCreated();
            // The joined-away inputs leave the colour map before they go.
            QSet<Shape*> gone;
            gone.reserve(params.consumedShapes.size());
            for (Shape* consumed : params.consumedShapes)
                if (plainLines.IndexOf(consumed) < 0)
                    gone.insert(consumed);
            colorMap.ForgetShapes(gone);
            // The owners in the order of their addresses: the result's
            // paths are found by a binary search and move to the group; the
            // joined-away ones go with the list.
            std::vector<std::unique_ptr<Shape>> owners;
            owners.reserve(batch.size() + made.size());
            for (OpenPath& p : batch)
                if (p.shape)
                    owners.push_back(std::move(p.shape));
            batch.clear();
            for (std::unique_ptr<Shape>& owned : made)
                owners.push_back(std::move(owned));
            const std::less<const Shape*> before;
            const auto byAddress = [&](const std::unique_ptr<Shape>& a, const Shape* b) { return before(a.get(), b); };
            std::sort(owners.begin(), owners.end(), [&](const std::unique_ptr<Shape>& a, const std::unique_ptr<Shape>& b) {
                return before(a.get(), b.get());
            });
            // Found before any moves, which would leave holes in the order;
            // a line the join left as it was is made where it stands.
            struct Kept {
                std::unique_ptr<Shape>* owned;
                int line;
            };
            std::vector<Kept> kept;
            kept.reserve(size_t(params.result.size()));
            for (Shape* s : params.result) {
                if (!s)
                    continue;
                const int line = plainLines.IndexOf(s);
                if (line >= 0) {
                    kept.push_back(Kept{nullptr, line});
                    continue;
                }
                const auto owned = std::lower_bound(owners.begin(), owners.end(), s, byAddress);
                if (owned != owners.end() && owned->get() == s)
                    kept.push_back(Kept{&*owned, -1});
            }
            for (const Kept& k : kept) {
                if (k.line >= 0)
                    group->AddChild(plainLines.Make(k.line), false);
                else if (*k.owned)
                    group->AddChild(std::move(*k.owned), false);
            }
        }
        MarkDirtyKeepingPlainBounds(group);
    }
}
