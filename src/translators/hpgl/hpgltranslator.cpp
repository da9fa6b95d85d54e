/*
 * Converts HPGL plotter text into a group of paths drawn between pen lifts, with tiny ellipses for
 * dots. Import splits the text and passes each piece to Instruction, which picks SelectPen, Move
 * or Arc by the first letters. These share the pen state, the position and the open path; while a
 * path is open, lastVertex is its vertex at position, so drawing can simply append there.
 * FinishPath moves the open path into the group and has to run before StartPath replaces it. False
 * means the vertex limit is reached, and the whole import is dropped.
 */
#include "translators/hpgl/hpgltranslator.h"

#include <QCoreApplication>

#include <cmath>
#include <cstring>

#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"
#include "services/preferences.h"

namespace {

bool IsBlank(char c)
{
    // Line ends need no test, since Import has already split the text at them.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool StartsWith(const char* begin, const char* end, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    // The length is tested first, so memcmp never reads past end.
    return size_t(end - begin) >= n && std::memcmp(begin, prefix, n) == 0;
}

bool Is(const char* begin, const char* end, const char* word)
{
    return size_t(end - begin) == std::strlen(word) && StartsWith(begin, end, word);
}

} // namespace

Translator* CreateHPGLTranslator()
{
    return new HPGLTranslator;
}

HPGLTranslator::HPGLTranslator() = default;
HPGLTranslator::~HPGLTranslator() = default;

QString HPGLTranslator::GetName() const
{
    return QStringLiteral("HPGL");
}

Shape* HPGLTranslator::Import(const char* data, qint64 size)
{
    group = std::make_unique<GroupShape>();
    path.reset();
    // The layer for whatever is drawn before an SP selects another.
    layer = GetCurrentCutSetting(false);
    penDown = false;
    position = Point2(0.0f, 0.0f);
    lastVertex = -1;
    limits = PlotImportLimits(maxVertices);
    const Preferences* prefs = CurrentPreferences();
    // An inch is 1000 or 1016 plotter units: with the second, which also holds without
    // preferences, PA1016,0 lands at x = 25.4 mm.
    unit = (prefs && prefs->Hpgl_1000) ? 25.4f / 1000.0f : 25.4f / 1016.0f;

    // Instructions end at ";" or at a line end; each is trimmed.
    const char* p = data;
    const char* const end = data + (size > 0 ? size : 0);
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != ';' && *stop != '\n' && *stop != '\r')
            ++stop;
        const char* b = p;
        const char* e = stop;
        while (b < e && (IsBlank(*b)))
            ++b;
        while (e > b && IsBlank(e[-1]))
            --e;
        // Empty instructions, as between two semicolons, are skipped.
        if (b < e && !Instruction(b, e)) {
            limits.ReportExceeded(QCoreApplication::translate("HPGLTranslator", "HPGL import"), sourcePath, quiet);
            MarkTold();
            path.reset();
            group.reset();
            return nullptr;
        }
        p = stop + 1;
    }
    // The text may end with the pen still down; without this call the last path would be lost.
    FinishPath();

    Matrix2x3 m;
    if (prefs && prefs->MirrorX)
        m.m11 = -1.0f;
    if (prefs && prefs->MirrorY)
        m.m22 = -1.0f;
    // Mirroring is left to the group's transform, about the origin, so the points themselves stay
    // unmirrored.
    group->SetTransform(m);
    if (group->CountDescendants() == 0) {
        group.reset();
        return nullptr;
    }
    group->MarkGeometryDirty();
    return group.release();
}

// The order of the tests matters: PUPA and PDPA also start with PU and PD, and tested later their
// PA would be read as part of the first number.
bool HPGLTranslator::Instruction(const char* begin, const char* end)
{
    if (StartsWith(begin, end, "SP")) {
        SelectPen(begin + 2, end);
        return true;
    }
    if (StartsWith(begin, end, "PUPA")) {
        if (Is(begin, end, "PUPA"))
            return true;
        return Move(MoveKind::PenUp, begin + 4, end);
    }
    if (StartsWith(begin, end, "PDPA"))
        return Move(MoveKind::PenDown, begin + 4, end);
    if (StartsWith(begin, end, "PU")) {
        if (Is(begin, end, "PU")) {
            // With the pen already up, a path holding only its start vertex stays open, ready for
            // the next drawing move.
            if (penDown && path)
                FinishPath();
            penDown = false;
            return true;
        }
        return Move(MoveKind::PenUp, begin + 2, end);
    }
    if (StartsWith(begin, end, "PD")) {
        if (Is(begin, end, "PD")) {
            penDown = true;
            return true;
        }
        return Move(MoveKind::PenDown, begin + 2, end);
    }
    // PA leaves the choice to the pen state: it draws after PD and travels after PU.
    if (StartsWith(begin, end, "PA"))
        return Move(MoveKind::Absolute, begin + 2, end);
    if (StartsWith(begin, end, "AA"))
        return Arc(begin + 2, end);
    // An unknown instruction is passed over and does not stop the import.
    return true;
}

void HPGLTranslator::SelectPen(const char* begin, const char* end)
{
    // A decimal number at the start; nothing readable selects pen 0.
    while (begin < end && IsBlank(*begin))
        ++begin;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    qint64 n = 0;
    // Stopping at 1000 keeps a long row of digits from overflowing; such a number is out of range
    // below anyway.
    while (begin < end && *begin >= '0' && *begin <= '9' && n < 1000)
        n = n * 10 + (*begin++ - '0');
    if (negative)
        n = -n;
    // Other pen numbers leave the layer as it was. StartPath copies the layer, so a path already
    // open keeps its own.
    if (n >= 0 && n <= 23)
        layer = GetCutSetting(int(n), false);
}

void HPGLTranslator::ReadParameters(const char* begin, const char* end)
{
    values.clear();
    if (end - begin > PlotImportLimits::MaxInstructionBytes)
        end = begin + PlotImportLimits::MaxInstructionBytes;
    // One comma anywhere makes the comma the separator for the whole list: 10,,30 reads as 10, 0,
    // 30, while 10 and 30 with several spaces between them read as two values.
    const bool commas = std::memchr(begin, ',', size_t(end - begin)) != nullptr;
    const char separator = commas ? ',' : ' ';
    const char* p = begin;
    // The end itself is included, so the empty field after a trailing comma also counts as a
    // value.
    while (p <= end) {
        const char* q = p;
        while (q < end && *q != separator)
            ++q;
        // Runs of spaces separate one number from the next; commas each
        // separate one value, so an empty field reads as 0.
        if (commas || q > p) {
            double v = 0.0;
            if (!PlotImportLimits::ParseNumber(p, q, v))
                v = 0.0;
            values.append(float(v));
        }
        p = q + 1;
    }
}

// In PU0,0,50,0;PD50,20 the first pair starts a path, the second shifts its only vertex to 50,0,
// and PD draws from there. Values are taken in pairs, and a single one left over is ignored.
bool HPGLTranslator::Move(MoveKind kind, const char* begin, const char* end)
{
    ReadParameters(begin, end);
    for (int i = 0; i + 1 < values.size(); i += 2) {
        const float x = values[i] * unit;
        const float y = values[i + 1] * unit;
        // A point off any sheet ends the instruction.
        if (!PlotImportLimits::FitsSheet(x) || !PlotImportLimits::FitsSheet(y))
            return true;
        const Point2 previous = position;
        const Point2 point(x, y);
        position = point;
        const bool draws = kind == MoveKind::PenDown || (kind == MoveKind::Absolute && penDown);
        if (draws) {
            // A pen-down move before any pen-up move starts from where the
            // pen is.
            if (!path && !StartPath(previous))
                return false;
            if (!AppendLine(point))
                return false;
            penDown = true;
        } else if (penDown) {
            // The pen was down and now lifts: the drawn path is complete, and the target becomes
            // the start of the next one.
            FinishPath();
            if (!StartPath(point))
                return false;
            penDown = false;
        } else if (path && path->verts.Size() == 1) {
            // Travel after travel moves the waiting start vertex, so long pen-up runs take nothing
            // more from the vertex limit.
            path->verts.Edit()[0].SetPos(point);
        } else {
            FinishPath();
            if (!StartPath(point))
                return false;
        }
    }
    return true;
}

// The centre is absolute and the radius is its distance from the current position. The sweep is in
// degrees, counter-clockwise when positive. Fewer than three values do nothing, and those after
// the third are not used.
bool HPGLTranslator::Arc(const char* begin, const char* end)
{
    ReadParameters(begin, end);
    if (values.size() < 3)
        return true;
    const float cx = values[0] * unit;
    const float cy = values[1] * unit;
    const float sweep = values[2] * 0.017453292f;
    if (!PlotImportLimits::FitsSheet(cx) || !PlotImportLimits::FitsSheet(cy) || !std::isfinite(sweep))
        return true;
    if (!path && !StartPath(position))
        return false;
    const Point2 c(cx, cy);
    const Point2 p = position;
    const float r = std::hypot(p.x - c.x, p.y - c.y);
    const float a0 = std::atan2(p.y - c.y, p.x - c.x);
    // More than a turn: one full circle, then the rest of the sweep, so that
    // the pen ends where the plotter's would.
    constexpr float kTurn = 6.2831855f;
    // A sweep of 810 degrees is two turns and 90, which becomes 450: one full circle and a
    // quarter. Further whole turns would only retrace the circle.
    float total = sweep;
    if (std::fabs(sweep) > kTurn)
        total = std::copysign(kTurn + std::fmod(std::fabs(sweep), kTurn), sweep);
    const float a1 = a0 + total;
    const Point2 e(c.x + r * std::cos(a1), c.y + r * std::sin(a1));
    QVector<Point2> pieces;
    if (std::fabs(total) > kTurn) {
        ArcToBeziers(c, r, a0, a0 + std::copysign(kTurn, total), pieces);
        ArcToBeziers(c, r, a0 + std::copysign(kTurn, total), a1, pieces);
    } else {
        ArcToBeziers(c, r, a0, a1, pieces);
    }
    // Both calls above append to the same list, so its size covers the full circle and the rest.
    const int count = pieces.size() / 4;
    if (count == 0) {
        if (!AppendLine(e))
            return false;
    } else {
        // The last vertex gets exactly the point that position takes below, so the next move
        // starts where the path ends.
        pieces[4 * count - 1] = e;
        // The whole arc is claimed before the path changes, so it is drawn completely or not at
        // all.
        if (!limits.TakeVertices(count))
            return false;
        for (int i = 0; i < count; ++i) {
            path->verts.Edit()[lastVertex].SetC0(pieces[4 * i + 1]);
            PathVertex v = PathVertex::Line(pieces[4 * i + 3]);
            v.SetC1(pieces[4 * i + 2]);
            const int added = path->AddVertex(v);
            path->AddPrim(PathPrim::BezierType, lastVertex, added);
            lastVertex = added;
        }
    }
    // With the pen marked as down, a bare PU after the arc finishes this path.
    penDown = true;
    position = e;
    return true;
}

bool HPGLTranslator::StartPath(const Point2& p)
{
    if (!limits.TakeVertices(1))
        return false;
    // An open path would be destroyed here, so callers come with none or call FinishPath first.
    path = std::make_unique<PathShape>();
    path->layer = layer;
    lastVertex = path->AddVertex(PathVertex::Line(p));
    return true;
}

bool HPGLTranslator::AppendLine(const Point2& p)
{
    if (!limits.TakeVertices(1))
        return false;
    const int added = path->AddVertex(PathVertex::Line(p));
    path->AddPrim(PathPrim::LineType, lastVertex, added);
    lastVertex = added;
    return true;
}

void HPGLTranslator::FinishPath()
{
    if (!path)
        return;
    std::unique_ptr<PathShape> done = std::move(path);
    lastVertex = -1;
    const int n = done->verts.Size();
    // A lone start vertex means the pen travelled and drew nothing.
    if (n < 2)
        return;
    // PU100,100;PD100,100 leaves two equal vertices, a line of no length, so a small ellipse is
    // placed at that point instead.
    if (n == 2 && done->verts[0] == done->verts[1]) {
        // A pen put down without moving: a dot.
        auto dot = std::make_unique<EllipseShape>(0.025f, 0.025f);
        dot->layer = done->layer;
        Matrix2x3 m;
        m.SetTranslation(done->verts[0].Pos());
        dot->SetTransform(m);
        group->AddChild(std::move(dot), false);
        return;
    }
    // Gaps are joined before the path is handed over, because done is empty after the move.
    done->JoinSegmentGaps(0.001f, false);
    group->AddChild(std::move(done), false);
}
